// The fuzz input as a file, for readers that take a file name: written afresh for each input
// to a file of this process in the temporary folder. Its name is text of the build's characters.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "platform/chars/utf.h"

// The file's name, or an empty string when it cannot be written.
inline MString WriteFuzzInputFile(const std::uint8_t* data, std::size_t size, const char* stem,
                                  const char* extension = ".cfg") {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_" + stem + "_" +
                           std::to_string(getpid()) + extension;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return MString();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return MString(platform::ToTString<TCHAR>(path).c_str());
}
