// Loopback helpers of the socket tests: the library started for the test, listening sockets on
// ephemeral ports of 127.0.0.1 and connected pairs.
#pragma once

#include <gtest/gtest.h>

#include "platform/winsock/winsock2.h"

namespace winsock::testing {

// Starts Winsock for the lifetime of the object. A failed start is reported only through
// started(), and WSACleanup runs only after a successful one, since each success needs exactly one
// matching cleanup.
class Library {
 public:
  Library() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
  ~Library() {
    if (started_) WSACleanup();
  }
  bool started() const { return started_; }

 private:
  WSADATA data_{};
  bool started_ = false;
};

inline sockaddr_in Loopback(u_short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads back the port the system assigned after a bind to port 0, in host byte order. Returns 0
// when getsockname fails.
inline u_short PortOf(SOCKET s) {
  sockaddr_in address{};
  int length = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// A listening TCP socket on 127.0.0.1 and a port the system chose.
inline SOCKET Listener() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(s, SOMAXCONN) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

inline SOCKET ConnectTo(u_short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// A port of 127.0.0.1 on which nothing listens: bound, then closed.
inline u_short ClosedPort() {
  SOCKET s = Listener();
  u_short port = PortOf(s);
  closesocket(s);
  return port;
}

struct Pair {
  SOCKET client = INVALID_SOCKET;
  SOCKET server = INVALID_SOCKET;
  // Closes whichever ends were filled in, so a pair left half connected by a failed assertion
  // still releases its socket.
  ~Pair() {
    if (client != INVALID_SOCKET) closesocket(client);
    if (server != INVALID_SOCKET) closesocket(server);
  }
};

// Returns void because the ASSERT_ macros need it; the sockets come back through the pair. One
// thread can do both halves, as the backlog completes the connection before accept takes it.
inline void Connect(Pair& pair) {
  SOCKET listener = Listener();
  ASSERT_NE(listener, INVALID_SOCKET);
  pair.client = ConnectTo(PortOf(listener));
  pair.server = accept(listener, nullptr, nullptr);
  // Closed ahead of the assertions, which return early on failure. The accepted socket does not
  // depend on it.
  closesocket(listener);
  ASSERT_NE(pair.client, INVALID_SOCKET);
  ASSERT_NE(pair.server, INVALID_SOCKET);
}

inline int Wait(SOCKET s, bool write, LONG ms, bool* failed = nullptr) {
  fd_set set, except;
  FD_ZERO(&set);
  FD_ZERO(&except);
  FD_SET(s, &set);
  FD_SET(s, &except);
  // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000.
  timeval timeout{ms / 1000, (ms % 1000) * 1000};
  int n = select(0, write ? nullptr : &set, write ? &set : nullptr, &except, &timeout);
  // select leaves only ready sockets in each set, so membership here tells a failed non-blocking
  // connect from a writable socket.
  if (failed) *failed = FD_ISSET(s, &except) != 0;
  return n;
}

}  // namespace winsock::testing
