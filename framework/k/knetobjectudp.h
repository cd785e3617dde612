// KNetObjectUDP, the socket side of a K link's network object over UDP: Framing is the link's
// KNetObjectEthernet. Frames go to the peer name and port, one datagram each; the sender of the
// last datagram received is kept. The socket is bound to every local address (with address
// reuse) at the local port given; when it cannot be made the object is not open (2300 added).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/k/kerrors.h"
#include "framework/k/ksocketudp.h"

template <class Framing>
class KNetObjectUDP : public Framing {
 public:
  static constexpr std::uint32_t kReceiveTimeoutMs = 2000;
  static constexpr std::uint32_t kSendTimeoutMs = 1000;

  KNetObjectUDP(std::uint32_t sendSize, std::uint32_t receiveSize, const char* peerName,
                int peerPort, std::uint16_t localPort, bool nonBlocking, bool minimumLatency,
                long waitSeconds, long waitMicroseconds)
      : Framing(sendSize, receiveSize, peerName, peerPort, nonBlocking, minimumLatency, waitSeconds,
                waitMicroseconds, kReceiveTimeoutMs, kSendTimeoutMs),
        m_socket(std::make_unique<KSocketUDP>()) {
    if (m_socket->Open(localPort) != 0 || (nonBlocking && m_socket->SetNonBlocking() != 0) ||
        (minimumLatency && m_socket->SetMinimumLatency() != 0)) {
      K_CASCADE_ERROR(2300, this);
      m_socket.reset();
    }
  }

  bool IsOpen() const override { return m_socket != nullptr; }
  // Not implemented for datagrams: 1, with nothing available.
  int WaitForIncomingData(bool* available) override {
    *available = false;
    return K_ROOT_ERROR(1, this);
  }
  winsock::SOCKET GetSocketHandle() const override {
    return m_socket ? m_socket->GetHandle() : winsock::INVALID_SOCKET;
  }
  void CloseSocket() override {
    if (m_socket) m_socket->Close();
  }
  int Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t* sent) override {
    *sent = 0;
    if (!m_socket) return K_ROOT_ERROR(2301, this);
    return m_socket->Send(bytes, count, this->m_peerName.c_str(),
                          static_cast<std::uint16_t>(this->m_peerPort), sent);
  }
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override {
    *received = 0;
    if (!m_socket) return K_ROOT_ERROR(2302, this);
    return m_socket->Receive(buffer, room, &m_lastSenderAddress, &m_lastSenderPort, received);
  }

  // On every local address, or only on interfaceAddress when it is not empty (2303 added on
  // failure); leaving, on every local address (2304 added).
  int JoinMulticastGroup(const char* group, const char* interfaceAddress) {
    if (!m_socket) return K_ROOT_ERROR(2303, this);
    if (m_socket->JoinMulticastGroup(group, interfaceAddress) != 0) {
      return K_CASCADE_ERROR(2303, this);
    }
    return 0;
  }
  int LeaveMulticastGroup(const char* group) {
    if (!m_socket) return K_ROOT_ERROR(2304, this);
    if (m_socket->LeaveMulticastGroup(group) != 0) return K_CASCADE_ERROR(2304, this);
    return 0;
  }

  const std::string& GetLastSenderAddress() const { return m_lastSenderAddress; }
  std::uint16_t GetLastSenderPort() const { return m_lastSenderPort; }

 protected:
  KSocket* Socket() const override { return m_socket.get(); }

 private:
  std::unique_ptr<KSocketUDP> m_socket;
  std::string m_lastSenderAddress;
  std::uint16_t m_lastSenderPort = 0;
};
