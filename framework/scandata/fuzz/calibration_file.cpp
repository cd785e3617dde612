// Reads arbitrary bytes as a scanner calibration file through the memory-block reader: the
// current version and every legacy version with its grid conversion. No read may pass the
// block's end, index past the three maps, or size a buffer from a corrupt count.
#include <cstddef>
#include <cstdint>

#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/scandata/mquorinscanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IInFilerStreamBinary reader(data, size);
  MFiler filer(&reader, nullptr);
  MQuorinScanner scanner(1);
  if (scanner.ReadBinary(filer)) {
    MQuorinScanner copy(scanner);
    copy.Print();
  }
  return 0;
}
