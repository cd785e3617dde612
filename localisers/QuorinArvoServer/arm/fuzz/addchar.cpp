// Feeds arbitrary received bytes through the reply state machine as the receive loop does (a
// fresh reply after every completed frame or framing error), and checks each completed frame;
// the input's payload is also framed as a command and must decode back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_packets.h"

using arvo::cArvo_CmdPacket;
using arvo::cArvo_ReplyPacket;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cArvo_ReplyPacket reply;
  reply.Reset();
  for (std::size_t i = 0; i < size; ++i) {
    DWORD code = reply.AddChar(data[i]);
    if (reply.len > arvo::kReplyBytes) std::abort();
    if (reply.complete || (code != 0 && code != arvo::ERR_PACKET_DATA_OUTSIDE)) reply.Reset();
  }
  // A command letter is never stuffed: take one of the letters, and the input as arguments.
  cArvo_CmdPacket command;
  const BYTE letter = static_cast<BYTE>('A' + (size ? data[0] % 26 : 0));
  command.Start(letter);
  bool fits = command.AddBytes(size > 1 ? data + 1 : nullptr, size > 1 ? static_cast<DWORD>(size - 1) : 0) &&
              command.Finish();
  if (command.count > arvo::kCommandBytes) std::abort();
  if (!fits) return 0;
  reply.Reset();
  for (DWORD i = 0; i < command.count; ++i) {
    if (reply.AddChar(command.bytes[i]) != 0) std::abort();
  }
  if (!reply.complete || reply.len != (size ? size : 1) || reply.data[0] != letter) std::abort();
  if (size > 1 && std::memcmp(reply.data + 1, data + 1, size - 1) != 0) std::abort();
  return 0;
}
