// Fuzz target of the echo reply's reading: the input is the reply's XML text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "localisers/QuorinOcmmDriver/orbis/kdoubleconnectionconnector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KDoubleConnectionConnector::ReadEchoReplyVersion(text);
  KDoubleConnectionConnector::ReadEchoReplyElement(text, "IpAddressRemote");
  return 0;
}
