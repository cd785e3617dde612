// Fuzz target of the refusal's identity document: the input is the accept message's identity
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/orbis/orbistcpclientconnector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ClientIdentity identity;
  int status = -100;
  if (OrbisTCPClientConnector::ParseRefusalIdentity(text, &identity, &status) && status == -100) {
    std::abort();
  }
  return 0;
}
