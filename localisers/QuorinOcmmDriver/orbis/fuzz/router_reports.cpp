// Fuzz target of the router helper service's reports and their reactions on the proxy: the
// first byte picks the class, the rest is the datagram's body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "localisers/QuorinOcmmDriver/orbis/morrowhelperproxy.h"
#include "localisers/QuorinOcmmDriver/orbis/routermessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::int16_t kClasses[] = {
      kClassKMessageFromRouter_NetworkStatus, kClassKMessageFromRouter_acknowledgement,
      kClassKMessageFromRouter_gatewayIPaddress, kClassKMessageFromRouter_Error};
  if (size == 0) return 0;
  const std::int16_t id = kClasses[data[0] % 4];
  std::unique_ptr<KMessage> message(static_cast<KMessage*>(KAnyObject::CreateObject(id)));
  if (!message) std::abort();
  KDecodeCursor in(data + 1, data + size);
  if (message->DecodeBody(in) != 0) {
    if (in.Remaining() != size - 1) std::abort();
    return 0;
  }
  if (message->GetBodyLength() != size - 1 - in.Remaining()) std::abort();
  static MorrowHelperProxy proxy("127.0.0.1", 22022);
  message->ReactToEvent(&proxy);
  return 0;
}
