// Fuzz target of the text archive's reader: the input is an archive text, read under a few
// names (and a name taken from its first line) as every kind, array, matrix and FltMatrix.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/k/karchivem.h"

namespace {

// Drives the text archive's reader with arbitrary text. The entry point puts one stream under one
// archive and calls ReadAll for each name, which requests that name as every scalar, text, array
// and matrix type in turn. Results are ignored, since any outcome is acceptable as long as the
// reads return.
void ReadAll(KArchiveM& archive, const std::string& name) {
  int i = 0;
  unsigned int u = 0;
  short s = 0;
  char c = 0;
  long l = 0;
  unsigned long ul = 0;
  unsigned short us = 0;
  unsigned char uc = 0;
  float f = 0;
  double d = 0;
  std::string text;
  FltMatrix matrix;
  archive.ReadObject(name, &i);
  archive.ReadObject(name, &u);
  archive.ReadObject(name, &s);
  archive.ReadObject(name, &c);
  archive.ReadObject(name, &l);
  archive.ReadObject(name, &ul);
  archive.ReadObject(name, &us);
  archive.ReadObject(name, &uc);
  archive.ReadObject(name, &f);
  archive.ReadObject(name, &d);
  archive.ReadObject(name, &text);
  archive.ReadObject(name, &matrix);
  int values[12] = {};
  double doubles[16] = {};
  char bytes[8] = {};
  // The largest count, 12, is the length of values; a larger one needs bigger buffers.
  for (int count : {1, 3, 4, 8, 12}) {
    archive.ReadFixedArray(name, values, count);
    archive.ReadFixedArray(name, doubles, count);
  }
  archive.ReadFixedArray(name, bytes, 8);
  // 12 divides evenly by each of these column counts, and 4 * columns peaks at 16, the length of
  // doubles.
  for (int columns : {1, 2, 3, 4}) {
    archive.ReadMatrix(name, values, columns, 12);
    archive.ReadMatrix(name, doubles, columns, 4 * columns);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  KArchiveM archive;
  archive.SelectInputStream(&in);
  for (const char* name : {"a", "value", "m"}) ReadAll(archive, name);
  // The text "abc=1" gives the name "abc". Without '=' or a line feed the search yields npos,
  // which the minimum cuts to 16 characters.
  const std::string first = text.substr(0, std::min<std::size_t>(text.find_first_of("=\n"), 16));
  ReadAll(archive, first);
  return 0;
}
