// Reads an arbitrary file as a compressed scanner calibration (a one-channel scanner
// description through the compressed binary filer reader), then reads the file's values one
// type after another until one fails.
#include <cstddef>
#include <cstdint>

#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mfiler.h"
#include "framework/scandata/mquorinscanner.h"
#include "scanserver/Ostra/iinfilerbinarycompressed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "compressed_reader", ".cal");
  if (path.GetLength() == 0) return 0;
  {
    IInFilerBinaryCompressed reader(path);
    MFiler filer(&reader, nullptr);
    MQuorinScanner scanner(1);
    scanner.ReadBinary(filer);
  }
  IInFilerBinaryCompressed reader(path);
  for (int i = 0;; ++i) {
    MString text;
    double d = 0;
    SHORT s = 0;
    BYTE b = 0;
    ULONGLONG q = 0;
    const bool read = i % 5 == 0   ? reader.ReadString(&text)
                      : i % 5 == 1 ? reader.ReadDouble(&d)
                      : i % 5 == 2 ? reader.ReadShort(&s)
                      : i % 5 == 3 ? reader.ReadByte(&b)
                                   : reader.ReadULonglong(&q);
    if (!read) break;
  }
  return 0;
}
