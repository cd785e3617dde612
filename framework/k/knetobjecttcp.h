// KNetObjectTCP, the socket side of a K link's network object over TCP: Framing is the link's
// KNetObjectEthernet (its header and messages); this adds the connected socket, the client
// construction, the adoption of a connected socket and the raw send and receive. Without a
// socket (opening or an option failed) the object is not open. kOpenFailure is the code the
// link appends when the client construction or an option fails.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/k/kerrors.h"
#include "framework/k/ksockettcp.h"

template <class Framing, int kOpenFailure>
class KNetObjectTCP : public Framing {
 public:
  // The client form: connects to host:port within the connect time-out.
  KNetObjectTCP(const char* host, std::uint16_t port, std::uint32_t sendSize,
                std::uint32_t receiveSize, bool nonBlocking, bool minimumLatency, long waitSeconds,
                long waitMicroseconds, long connectSeconds, long connectMicroseconds,
                std::uint32_t receiveTimeoutMs, std::uint32_t sendTimeoutMs)
      : Framing(sendSize, receiveSize, host, port, nonBlocking, minimumLatency, waitSeconds,
                waitMicroseconds, receiveTimeoutMs, sendTimeoutMs),
        m_socket(std::make_unique<KSocketTCP>()) {
    if (m_socket->OpenClientSocket(host, port, connectSeconds, connectMicroseconds) != 0) {
      K_CASCADE_ERROR(kOpenFailure, this);
      m_socket.reset();
      return;
    }
    ApplyOptions();
  }
  // Adopts a connected socket (for example an accepted one); null is 2204.
  KNetObjectTCP(KSocketTCP* socket, std::uint32_t sendSize, std::uint32_t receiveSize,
                bool nonBlocking, bool minimumLatency, long waitSeconds, long waitMicroseconds,
                std::uint32_t receiveTimeoutMs, std::uint32_t sendTimeoutMs)
      : Framing(sendSize, receiveSize, nullptr, 0, nonBlocking, minimumLatency, waitSeconds,
                waitMicroseconds, receiveTimeoutMs, sendTimeoutMs),
        m_socket(socket) {
    if (!m_socket) {
      K_ROOT_ERROR(2204, this);
      return;
    }
    ApplyOptions();
  }

  // Replaces the socket by a new connection (2201 added on failure); what was buffered goes.
  int Connect(const char* host, std::uint16_t port, long connectSeconds, long connectMicroseconds) {
    CloseSocket();
    m_socket = std::make_unique<KSocketTCP>();
    if (m_socket->OpenClientSocket(host, port, connectSeconds, connectMicroseconds) != 0 ||
        !ApplyOptions()) {
      m_socket.reset();
      return K_CASCADE_ERROR(2201, this);
    }
    this->m_read = this->m_write = 0;
    return 0;
  }

  bool IsOpen() const override { return m_socket != nullptr; }
  int WaitForIncomingData(bool* available) override {
    *available = false;
    if (!m_socket) return K_ROOT_ERROR(2206, this);
    if (m_socket->WaitForIncomingData(available, this->GetWaitSeconds(),
                                      this->GetWaitMicroseconds()) != 0) {
      *available = false;
      return K_CASCADE_ERROR(2113, this);
    }
    return 0;
  }
  winsock::SOCKET GetSocketHandle() const override {
    return m_socket ? m_socket->GetHandle() : winsock::INVALID_SOCKET;
  }
  winsock::SOCKET GetSocket() const { return GetSocketHandle(); }
  void CloseSocket() override {
    if (m_socket) m_socket->Close();
  }
  int Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                             std::uint32_t* sent) override {
    *sent = 0;
    if (!m_socket) return K_ROOT_ERROR(2207, this);
    return m_socket->Send(bytes, count, sent);
  }
  int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                std::uint32_t* received) override {
    *received = 0;
    if (!m_socket) return K_ROOT_ERROR(2208, this);
    return m_socket->Receive(buffer, room, received);
  }

 protected:
  KSocket* Socket() const override { return m_socket.get(); }

 private:
  // Non-blocking mode and no-delay as configured; false (kOpenFailure added, socket deleted) on
  // failure.
  bool ApplyOptions() {
    if ((this->m_nonBlocking && m_socket->SetNonBlocking() != 0) ||
        (this->m_minimumLatency && m_socket->SetMinimumLatency() != 0)) {
      K_CASCADE_ERROR(kOpenFailure, this);
      m_socket.reset();
      return false;
    }
    return true;
  }

  std::unique_ptr<KSocketTCP> m_socket;
};
