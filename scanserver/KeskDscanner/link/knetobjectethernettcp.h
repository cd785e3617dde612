// The framed transport over a TCP socket: one per connection of a controller, created by the
// connector and owned by the connection client that attaches it. Without a socket (opening
// or an option failed) it is not open.
#pragma once

#include <memory>

#include "scanserver/KeskDscanner/link/knetobject.h"
#include "scanserver/KeskDscanner/link/ksockettcp.h"

class KNetObjectEthernetTCP : public KNetObjectEthernet {
 public:
  // The client form: connects to host:port within the connect time-out.
  KNetObjectEthernetTCP(const char* host, std::uint16_t port, std::uint32_t sendSize,
                        std::uint32_t receiveSize, bool nonBlocking, bool minimumLatency,
                        long waitSeconds, long waitMicroseconds, long connectSeconds,
                        long connectMicroseconds, std::uint32_t receiveTimeoutMs,
                        std::uint32_t sendTimeoutMs);
  // Adopts a connected socket (for example an accepted one); null is 2204.
  KNetObjectEthernetTCP(KSocketTCP* socket, std::uint32_t sendSize, std::uint32_t receiveSize,
                        bool nonBlocking, bool minimumLatency, long waitSeconds,
                        long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                        std::uint32_t sendTimeoutMs);
  ~KNetObjectEthernetTCP() override;

  // Replaces the socket by a new connection.
  int Connect(const char* host, std::uint16_t port, long connectSeconds, long connectMicroseconds);

  bool IsOpen() const override { return m_socket != nullptr; }
  int WaitForIncomingData(bool* available) override;
  winsock::SOCKET GetSocketHandle() const override;
  winsock::SOCKET GetSocket() const { return GetSocketHandle(); }
  void CloseSocket() override;
  int Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t* sent) override;
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override;

 protected:
  KSocket* Socket() const override { return m_socket.get(); }

 private:
  // Non-blocking mode and no-delay as configured; false (2203 added, socket deleted) on failure.
  bool ApplyOptions();

  std::unique_ptr<KSocketTCP> m_socket;
};
