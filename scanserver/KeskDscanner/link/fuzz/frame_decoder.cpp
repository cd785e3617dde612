// Fuzz target of the transport's frame decoder: the input is the byte stream a peer sends,
// delivered in pieces whose size the first byte chooses, to a transport whose socket is the
// input. Every frame decodes into the receive table; nothing may read or write outside the
// buffers, and the stream ends with no frame pending or an error.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/k/ksocket.h"
#include "scanserver/KeskDscanner/link/fuzz/receive_table.h"
#include "scanserver/KeskDscanner/link/knetobject.h"

namespace {

class MemoryTransport : public KNetObjectEthernet {
 public:
  // Frames up to twice the image capacity: enough for every layout, and small buffers.
  static constexpr std::uint32_t kReceiveSize = 2 * FuzzReceiveTable::kImageCapacity + 10;
  MemoryTransport(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : KNetObjectEthernet(256, kReceiveSize, nullptr, 0, true, false, 0, 0, 0, 0),
        m_data(data), m_size(size), m_piece(piece ? piece : 1) {}
  bool IsOpen() const override { return true; }
  int WaitForIncomingData(bool* available) override {
    *available = m_at < m_size;
    return 0;
  }
  winsock::SOCKET GetSocketHandle() const override { return winsock::INVALID_SOCKET; }
  void CloseSocket() override { m_closed = true; }
  int Send_interfaceFunction(const std::uint8_t*, std::uint32_t count, std::uint32_t* sent) override {
    *sent = count;
    return 0;
  }
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override {
    *received = 0;
    if (m_closed) return 4208;
    if (m_at == m_size) return KSocket::kWouldBlock;
    std::size_t n = m_size - m_at;
    if (n > m_piece) n = m_piece;
    if (n > room) n = room;
    std::memcpy(buffer, m_data + m_at, n);
    m_at += n;
    *received = static_cast<std::uint32_t>(n);
    return 0;
  }

 protected:
  KSocket* Socket() const override { return nullptr; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_piece;
  std::size_t m_at = 0;
  bool m_closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static FuzzReceiveTable* tables = new FuzzReceiveTable;
  MemoryTransport transport(data + 1, size - 1, std::size_t{data[0]} * 97 + 1);
  for (int frames = 0; frames < 10000; ++frames) {
    KMessage* message = nullptr;
    int result = transport.Receive(&message, tables->table);
    if (result != 0 && result != 2100 && result != 2107) break;  // refused frames are skipped
    if (result == 0 && !message) break;
  }
  return 0;
}
