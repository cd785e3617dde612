// Files of the qualification's tests, in a folder of the test's own platform root.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/root.h"

namespace zeq_test {

inline std::string TestFolder() {
  const std::string folder = platform::RootFolder() + "/zeq";
  ::mkdir(folder.c_str(), 0755);
  return folder;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0;
}

}  // namespace zeq_test
