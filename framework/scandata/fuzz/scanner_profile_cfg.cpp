// Reads an arbitrary .cfg text as the "Scanner Profile" group of a scanner profile.
#include <cstddef>
#include <cstdint>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mscannerprofile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "scanner_profile");
  if (path.GetLength() == 0) return 0;
  IInFilerTaggedAsciiSeq reader(path);
  MFilerTagged filer(&reader, nullptr);
  MScannerProfile profile;
  profile.Read(filer, _T("Scanner Profile"), MScannerProfile());
  return 0;
}
