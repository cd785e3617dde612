// Reads an arbitrary .cfg text as the "State" group of a scanner state.
#include <cstddef>
#include <cstdint>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mscannerstate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "scanner_state");
  if (path.GetLength() == 0) return 0;
  IInFilerTaggedAsciiSeq reader(path);
  MFilerTagged filer(&reader, nullptr);
  MScannerState state;
  state.Read(filer, _T("State"), MScannerState());
  return 0;
}
