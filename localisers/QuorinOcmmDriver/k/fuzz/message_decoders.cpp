// Fuzz target of the primitive messages' body decoders: the input is a frame's body. A decode
// never reads past the body, and a decoded message encodes to exactly the bytes it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::int16_t id : {kClassKMessageEmpty, kClassKMessageAcknowledgement, kClassKMessageByte,
                          kClassKMessageUnsignedShort, kClassKMessageUnsignedLong,
                          kClassKMessageString, kClassKMessageNBytes}) {
    std::unique_ptr<KMessage> message(static_cast<KMessage*>(KAnyObject::CreateObject(id)));
    KDecodeCursor in(data, data + size);
    if (message->DecodeBody(in) != 0) {
      if (in.Remaining() != size) std::abort();
      continue;
    }
    const std::size_t taken = size - in.Remaining();
    if (message->GetBodyLength() != taken) std::abort();
    std::vector<std::uint8_t> again(taken);
    KEncodeCursor out(again.data(), again.data() + again.size());
    if (message->EncodeBody(out) != 0 || out.Remaining() != 0) std::abort();
    if (taken && std::memcmp(again.data(), data, taken) != 0) std::abort();
  }
  return 0;
}
