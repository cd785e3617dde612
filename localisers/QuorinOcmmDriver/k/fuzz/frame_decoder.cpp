// Fuzz target of the framing's receive: the input is the byte stream of a connection, handed to
// Receive in reads whose sizes the first bytes choose. Every message received is a kind of
// KMessage that accounts for its frame exactly; the decoder never reads past what arrived.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "localisers/QuorinOcmmDriver/k/knetobjectethernet.h"

namespace {

// A network object over a byte feed; the feed running dry is a socket that would block.
class FeedNetObject : public KNetObjectEthernet {
 public:
  FeedNetObject(const std::uint8_t* data, std::size_t size, std::uint32_t window)
      : KNetObjectEthernet(window, window, "feed", 0, true, false, 0, 0, 0, 0),
        m_data(data),
        m_size(size) {}

  bool IsOpen() const override { return !m_closed; }
  int WaitForIncomingData(bool* available) override {
    *available = m_position < m_size;
    return 0;
  }
  winsock::SOCKET GetSocketHandle() const override { return winsock::INVALID_SOCKET; }
  void CloseSocket() override { m_closed = true; }
  int Send_interfaceFunction(const std::uint8_t*, std::uint32_t count,
                             std::uint32_t* sent) override {
    *sent = count;
    return 0;
  }
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override {
    *received = 0;
    if (m_closed) return 4001;
    if (m_position == m_size) return 4051;
    const std::size_t chunk = 1 + (m_data[m_position] * 37u) % 4096;
    const std::size_t count = std::min<std::size_t>({chunk, room, m_size - m_position});
    std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    *received = static_cast<std::uint32_t>(count);
    return 0;
  }

 protected:
  KSocket* Socket() const override { return nullptr; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
  bool m_closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t window = data[0] & 1 ? 1000 : 65535;
  FeedNetObject net(data + 1, size - 1, window);
  KMessageUnsignedShort given;
  for (int i = 0; i < 10000 && net.IsOpen(); ++i) {
    KMessage* message = i % 2 ? &given : nullptr;
    const int result = net.Receive(&message);
    if (result == 0 && !message) break;  // the feed ran dry between frames
    if (result != 0) continue;
    if (!KAnyObject::IsKindOf(message->GetClassId(), kClassKMessage)) std::abort();
    if (message->GetBodyLength() + KNetObjectEthernet::kHeaderSize > window) std::abort();
    if (message != &given) delete message;
  }
  return 0;
}
