// Drives MString::ReadBinary over a memory reader holding the fuzz bytes: whatever the bytes,
// the read must neither crash nor allocate beyond the input, and a successful read must give
// a string that writes and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TestInFiler in(data, size);
  MFiler reader(&in, nullptr);
  MString text;
  if (!text.ReadBinary(reader)) return 0;

  TestOutFiler out;
  MFiler writer(nullptr, &out);
  if (!text.WriteBinary(writer)) std::abort();
  TestInFiler again(out.Bytes());
  MFiler rereader(&again, nullptr);
  MString back;
  if (!back.ReadBinary(rereader) || !(back == text)) std::abort();
  return 0;
}
