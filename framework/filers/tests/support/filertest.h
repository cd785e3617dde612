// Files of the filers' tests: paths under the test root, and their bytes unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace filertest {

inline std::string TempPath(const char* name) {
  return std::string(std::getenv("QUORIN_ROOT")) + "/" + name;
}

// Empty for a file that does not open.
inline std::string ReadBytes(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace filertest
