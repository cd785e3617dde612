// Scanner properties read from untrusted calibration-file bytes: the binary record (with its
// hardware settings profile and device infos) must never read out of bounds or allocate
// beyond what the data backs.
#include <cstddef>
#include <cstdint>

#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mscannerproperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  MScannerProperties properties;
  if (properties.ReadBinary(filer)) properties.Print();
  MFGProfile profile;
  IInFilerStreamBinary again(data, size);
  MFiler second(&again, nullptr);
  profile.ReadBinary(second);
  return 0;
}
