// The framed transport over a UDP socket: frames go to the peer name and port; the sender of
// the last datagram received is kept.
#pragma once

#include <memory>
#include <string>

#include "scanserver/KeskDscanner/link/knetobject.h"
#include "scanserver/KeskDscanner/link/ksocketudp.h"

class KNetObjectEthernetUDP : public KNetObjectEthernet {
 public:
  static constexpr std::uint32_t kReceiveTimeoutMs = 2000;
  static constexpr std::uint32_t kSendTimeoutMs = 1000;

  KNetObjectEthernetUDP(std::uint32_t sendSize, std::uint32_t receiveSize, const char* peerName,
                        int peerPort, std::uint16_t localPort, bool nonBlocking,
                        bool minimumLatency, long waitSeconds, long waitMicroseconds);
  ~KNetObjectEthernetUDP() override;

  bool IsOpen() const override { return m_socket != nullptr; }
  // Not implemented for datagrams: 1, with nothing available.
  int WaitForIncomingData(bool* available) override;
  winsock::SOCKET GetSocketHandle() const override;
  void CloseSocket() override;
  int Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t* sent) override;
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override;

  const std::string& GetLastSenderAddress() const { return m_lastSenderAddress; }
  std::uint16_t GetLastSenderPort() const { return m_lastSenderPort; }

 protected:
  KSocket* Socket() const override { return m_socket.get(); }

 private:
  std::unique_ptr<KSocketUDP> m_socket;
  std::string m_lastSenderAddress;
  std::uint16_t m_lastSenderPort = 0;
};
