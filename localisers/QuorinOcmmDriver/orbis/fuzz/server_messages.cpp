// Fuzz target of the server's message decoders and their reactions on a client without
// connections: the first byte picks the class, the rest is the frame's body. A decode never reads
// past the body and a decoded message's length is what it took; the reactions read the error
// chains, the settings and the hardware configuration texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "localisers/QuorinOcmmDriver/orbis/orbisservermessages.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::int16_t kClasses[] = {
      kClassKMessageOrbisServer2OrbisClient_disconnect,
      kClassKMessageOrbisServer2OrbisClient_acknowledgement,
      kClassKMessageOrbisServer2OrbisClient_error,
      kClassKMessageOrbisServer2OrbisClient_resultSuccess,
      kClassKMessageOrbisServer2OrbisClient_resultFailure,
      kClassKMessageOrbisServer2OrbisClient_cycle,
      kClassKMessageOrbisServer2OrbisClient_stateChange,
      kClassKMessageOrbisServer2OrbisClient_spontaneousError,
      kClassKMessageOrbisServer2OrbisClient_sendSettings,
      kClassKMessageOrbisServer2OrbisClient_buttonEvent,
      kClassKMessageOrbisServer2OrbisClient_HardwareConfigChanged,
      kClassKMessageAcceptor2Connector_accept};
  if (size == 0) return 0;
  const std::int16_t id = kClasses[data[0] % (sizeof(kClasses) / sizeof(kClasses[0]))];
  std::unique_ptr<KMessage> message(static_cast<KMessage*>(KAnyObject::CreateObject(id)));
  if (!message) std::abort();
  KDecodeCursor in(data + 1, data + size);
  if (message->DecodeBody(in) != 0) {
    if (in.Remaining() != size - 1) std::abort();
    return 0;
  }
  if (message->GetBodyLength() != size - 1 - in.Remaining()) std::abort();
  static OrbisTCPConnectionClient client(nullptr);
  message->ReactToEvent(&client);
  return 0;
}
