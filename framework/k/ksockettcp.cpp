// TCP sockets.
#include "framework/k/ksockettcp.h"

#include <climits>
#include <memory>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"

namespace ws = winsock;

namespace {

// Opens TCP connections as client or server and moves bytes over them. Both connect and accept are
// bounded by KSocket::Wait, which watches for writable on a connecting socket and for readable on
// a listening one. An open call needs an object without a handle and refuses otherwise. Send and
// Receive make one library call each and keep a would-block answer apart from real failures, which
// go through Fail.
void TcpTimingPoint(int value, int methodId, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, value, 0, 4200, methodId, object);
  }
}

ws::sockaddr_in Address(ULONG address, std::uint16_t port) {
  ws::sockaddr_in a{};
  a.sin_family = ws::AF_INET;
  a.sin_port = ws::htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

// The library takes an int length; a larger count is shortened, and the byte count reported back
// shows it.
int Clamp(std::uint32_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

}  // namespace

int KSocketTCP::OpenClientSocket(const char* address, std::uint16_t port, long seconds,
                                 long microseconds) {
  TcpTimingPoint(port, 4202, this);
  if (m_handle != ws::INVALID_SOCKET) return Refuse(4203);
  m_handle = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
  if (m_handle == ws::INVALID_SOCKET) return Fail(4202, true);
  // Set before connect, so that connect returns at once and the wait below decides the time-out.
  // On failure SetBlockingMode has already closed the handle.
  if (SetNonBlocking() != 0) return KCascadeError(4202, this, __LINE__);
  ws::sockaddr_in peer = Address(ws::inet_addr(address ? address : ""), port);
  if (ws::connect(m_handle, reinterpret_cast<ws::sockaddr*>(&peer), sizeof(peer)) != 0) {
    if (ws::WSAGetLastError() != ws::WSAEWOULDBLOCK) return Fail(4202, true);
    bool failed = false;
    // A connecting socket becomes writable once the connection stands. If the wait fails or the
    // time runs out the handle is kept, so another open is refused with 4203 until Close.
    bool connected = Wait(true, seconds, microseconds, &failed);
    if (failed) return Fail(4202, false);
    if (!connected) return Refuse(4210);
  }
  if (SetBigReceiveBuffer() != 0) {
    // SetBigReceiveBuffer leaves the handle open when it fails, so it is closed here.
    Close();
    return KCascadeError(4202, this, __LINE__);
  }
  return 0;
}

int KSocketTCP::OpenServerSocket(std::uint16_t port, int backlog) {
  TcpTimingPoint(port, 4203, this);
  if (m_handle != ws::INVALID_SOCKET) return Refuse(4205);
  m_handle = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
  if (m_handle == ws::INVALID_SOCKET) return Fail(4204, true);
  char reuse = 1;
  ws::sockaddr_in local = Address(ws::htonl(ws::INADDR_ANY), port);
  // Address reuse has to be set before bind to have an effect on it.
  if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_REUSEADDR, &reuse, 1) != 0 ||
      ws::bind(m_handle, reinterpret_cast<ws::sockaddr*>(&local), sizeof(local)) != 0 ||
      ws::listen(m_handle, backlog) != 0) {
    return Fail(4204, true);
  }
  return 0;
}

int KSocketTCP::OpenServerSocketAndConnect(std::uint16_t port, long seconds, long microseconds) {
  TcpTimingPoint(port, 4201, this);
  if (OpenServerSocket(port, 1) != 0) {
    Close();
    return KCascadeError(4200, this, __LINE__);
  }
  bool failed = false;
  bool ready = Wait(false, seconds, microseconds, &failed);
  if (failed) return Fail(4200, false);
  if (!ready) return Refuse(4201);
  ws::SOCKET client = ws::accept(m_handle, nullptr, nullptr);
  if (client == ws::INVALID_SOCKET) return Fail(4200, true);
  // Close acts on m_handle, so the listening socket must go before the accepted one takes its
  // place. From here on the object is the connection and accepts nobody else.
  Close();
  m_handle = client;
  if (SetBigReceiveBuffer() != 0) {
    Close();
    return KCascadeError(4200, this, __LINE__);
  }
  return 0;
}

int KSocketTCP::AcceptConnection(KSocketTCP** accepted, long seconds, long microseconds) {
  *accepted = nullptr;
  bool failed = false;
  bool ready = Wait(false, seconds, microseconds, &failed);
  if (failed) return Fail(4206, false);
  // Time running out is a success with *accepted null, so callers must test the pointer as well as
  // the result.
  if (!ready) return 0;
  // Until release, the unique_ptr closes the accepted socket on every early return; afterwards the
  // caller owns the object.
  auto client = std::make_unique<KSocketTCP>();
  client->m_handle = ws::accept(m_handle, nullptr, nullptr);
  if (client->m_handle == ws::INVALID_SOCKET) return Fail(4206, false);
  if (client->SetBigReceiveBuffer() != 0) return KCascadeError(4206, this, __LINE__);
  *accepted = client.release();
  return 0;
}

// May take fewer bytes than count; the caller goes on from *sent. Would-block skips Fail, so
// m_lastError stays as it was.
int KSocketTCP::Send(const void* bytes, std::uint32_t count, std::uint32_t* sent) {
  *sent = 0;
  int n = ws::send(m_handle, static_cast<const char*>(bytes), Clamp(count), 0);
  if (n == ws::SOCKET_ERROR) {
    if (ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) return kWouldBlock;
    return Fail(4207, false);
  }
  *sent = static_cast<std::uint32_t>(n);
  return 0;
}

int KSocketTCP::Receive(void* buffer, std::uint32_t room, std::uint32_t* received) {
  *received = 0;
  int n = ws::recv(m_handle, static_cast<char*>(buffer), Clamp(room), 0);
  if (n == ws::SOCKET_ERROR) {
    if (ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) return kWouldBlock;
    return Fail(4208, false);
  }
  *received = static_cast<std::uint32_t>(n);
  return 0;
}

// Readable also covers a connection the peer has closed; the Receive that follows then gives 0
// bytes.
int KSocketTCP::WaitForIncomingData(bool* available, long seconds, long microseconds) {
  bool failed = false;
  *available = Wait(false, seconds, microseconds, &failed);
  if (failed) return Fail(4209, false);
  return 0;
}
