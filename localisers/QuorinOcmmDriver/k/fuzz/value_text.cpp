// Fuzz target of the measured values' text form: the text read by every kind; a value read
// writes its text again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kvalue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<KValue> values[] = {std::make_unique<KValue1D>(), std::make_unique<KValue3D>(),
                                      std::make_unique<KValue6D>(), std::make_unique<KValueTime>(),
                                      std::make_unique<KValueCentroid>()};
  for (auto& value : values) {
    if (value->ReadFrom(text, 1) == 0) {
      std::ostringstream out;
      value->WriteOn(out);
      value->GetScalar();
    }
  }
  return 0;
}
