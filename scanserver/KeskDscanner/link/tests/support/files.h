// Files of the link's tests: the test's own root folder and a whole file's bytes.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace linktest {

inline std::string Root() { return std::getenv("QUORIN_ROOT"); }

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace linktest
