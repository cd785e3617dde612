// Reads an arbitrary .cfg text as the "Scanner Profile" group of a scanner profile.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mscannerprofile.h"

namespace {

std::string FuzzPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_scanner_profile_" +
         std::to_string(getpid()) + ".cfg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = FuzzPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  IInFilerTaggedAsciiSeq reader(MString(std::u16string(path.begin(), path.end()).c_str()));
  MFilerTagged filer(&reader, nullptr);
  MScannerProfile profile;
  profile.Read(filer, _T("Scanner Profile"), MScannerProfile());
  return 0;
}
