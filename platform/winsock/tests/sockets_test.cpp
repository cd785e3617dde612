// Winsock over POSIX sockets on loopback: library count, connections, transfers, options,
// non-blocking connects and the WSA error numbers each failure gives.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/winsock/tests/support.h"

namespace winsock {
namespace {

using testing::Connect;
using testing::Library;
using testing::Loopback;
using testing::Pair;
using testing::Wait;

// Runs the socket calls against real loopback connections and checks both the results and the WSA
// error numbers. The Startup tests manage the library count themselves and rely on no other user
// holding it, while the Sockets fixture holds one Library for each test. Non-blocking behaviour is
// checked by waiting with a time limit before the next call, since loopback delivery is not
// assumed to be immediate. Where the system may either refuse a connect at once or report it as
// under way, the tests accept both.
TEST(Startup, CallsFailBeforeStartupAndAfterTheLastCleanup) {
  WSASetLastError(0);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  // A cleanup without a startup must fail and leave the count at 0.
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  {
    // Two users raise the count to 2, and leaving the block brings it back to 0, so the next
    // socket call fails again.
    Library outer, inner;
    ASSERT_TRUE(outer.started() && inner.started());
  }
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(Startup, VersionsAndRefusals) {
  WSADATA data{};
  // A version above 2.2 is not refused but answered with 2.2, and the caller decides whether that
  // will do.
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  WSACleanup();
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  WSACleanup();
  // Both refusals leave the count unchanged, so no WSACleanup follows them.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
}

class Sockets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.started()); }
  Library library_;
};

TEST_F(Sockets, TcpRoundTripOnLoopback) {
  Pair pair;
  Connect(pair);
  // Ten bytes go out: two control bytes, five letters, two control bytes and the terminating zero,
  // which sizeof includes.
  const char message[] = "\x10\x02hello\x10\x03";
  ASSERT_EQ(send(pair.client, message, sizeof(message), 0), static_cast<int>(sizeof(message)));
  char buffer[64] = {};
  int got = 0;
  // TCP may deliver the message in pieces, so receives are added up; the limit of 100 rounds keeps
  // a fault from looping forever.
  for (int i = 0; i < 100 && got < static_cast<int>(sizeof(message)); ++i) {
    int n = recv(pair.server, buffer + got, sizeof(buffer) - got, 0);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(got, static_cast<int>(sizeof(message)));
  EXPECT_EQ(std::memcmp(buffer, message, sizeof(message)), 0);

  sockaddr_in peer{};
  // The length goes in as the room available and comes back as the size of the record.
  int length = sizeof(peer);
  ASSERT_EQ(getpeername(pair.server, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(peer.sin_family, AF_INET);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(length, static_cast<int>(sizeof(sockaddr_in)));
}

TEST_F(Sockets, ClosedConnectionReadsZeroAndSendNeverRaisesSigpipe) {
  Pair pair;
  Connect(pair);
  closesocket(pair.server);
  pair.server = INVALID_SOCKET;
  char byte = 0;
  // A receive of 0 is the orderly end of the connection, not an error.
  EXPECT_EQ(recv(pair.client, &byte, 1, 0), 0);
  // The first sends may still be taken; the peer's reset then breaks the connection.
  int result = 0;
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = send(pair.client, "x", 1, 0);
  ASSERT_EQ(result, SOCKET_ERROR);
  // Whether the system says EPIPE or ECONNRESET, the result is the same number, because this side
  // never called shutdown.
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(Sockets, SendAfterShutdownIsWsaeshutdown) {
  Pair pair;
  Connect(pair);
  ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
  EXPECT_EQ(send(pair.client, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  char byte;
  // The peer sees the half-closed connection as an end of data.
  EXPECT_EQ(recv(pair.server, &byte, 1, 0), 0);
  // 7 is none of the SD_ values.
  EXPECT_EQ(shutdown(pair.client, 7), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Sockets, NonBlockingReceiveWouldBlockAndFionreadCounts) {
  Pair pair;
  Connect(pair);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(pair.server, FIONBIO, &on), 0);
  char buffer[8];
  // The connection is open but idle, so a non-blocking receive fails where a blocking one would
  // wait.
  EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  ASSERT_EQ(send(pair.client, "abc", 3, 0), 3);
  // Waits for the bytes to arrive first, as FIONREAD counts what is queued at that moment.
  ASSERT_EQ(Wait(pair.server, false, 2000), 1);
  u_long available = 0;
  ASSERT_EQ(ioctlsocket(pair.server, FIONREAD, &available), 0);
  EXPECT_EQ(available, 3u);
  // An ioctl command that the library does not know gives WSAEINVAL.
  EXPECT_EQ(ioctlsocket(pair.server, 0x12345, &available), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Sockets, ReceiveTimeOutIsWsaetimedout) {
  Pair pair;
  Connect(pair);
  // Winsock takes this time-out as a DWORD of milliseconds, whereas POSIX takes a timeval.
  DWORD ms = 50;
  ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms),
                       sizeof(ms)), 0);
  DWORD back = 0;
  int length = sizeof(back);
  ASSERT_EQ(getsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&back),
                       &length), 0);
  EXPECT_NEAR(back, 50u, 10u) << "the kernel keeps the time-out in its own ticks";
  char byte;
  // The kernel reports the expired time-out as EAGAIN; the socket is blocking, so the caller must
  // see WSAETIMEDOUT and not WSAEWOULDBLOCK.
  EXPECT_EQ(recv(pair.server, &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST_F(Sockets, AcceptedSocketInheritsNonBlockingMode) {
  SOCKET listener = testing::Listener();
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
  // No client has connected yet. Both address pointers may be null when the caller does not want
  // the peer.
  EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  SOCKET client = testing::ConnectTo(testing::PortOf(listener));
  ASSERT_EQ(Wait(listener, false, 2000), 1);
  sockaddr_in peer{};
  int length = sizeof(peer);
  SOCKET server = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
  ASSERT_NE(server, INVALID_SOCKET);
  EXPECT_EQ(peer.sin_family, AF_INET);
  char byte;
  // The client sends nothing, so this returns at once only if the accepted socket took over the
  // listener's non-blocking mode; a blocking one would hang here.
  EXPECT_EQ(recv(server, &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  closesocket(server);
  closesocket(client);
  closesocket(listener);
}

TEST_F(Sockets, NonBlockingConnectToAClosedPortFailsInTheExceptSet) {
  u_short port = testing::ClosedPort();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  sockaddr_in address = Loopback(port);
  int result = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
    bool failed = false;
    // The result counts one ready socket even though the connect failed, because the except set
    // reports it.
    EXPECT_EQ(Wait(s, true, 2000, &failed), 1);
    EXPECT_TRUE(failed);
    int error = 0, length = sizeof(error);
    // The wait has already taken the error from the kernel, so this must come from the stored
    // state, and as a WSA number rather than an errno.
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, WSAECONNREFUSED);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0) << "SO_ERROR gives a connect failure once";
  } else {
    // Loopback may refuse at once.
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  }
  closesocket(s);
}

TEST_F(Sockets, AFailedConnectIsNotWritable) {
  u_short port = testing::ClosedPort();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  sockaddr_in address = Loopback(port);
  // If loopback refuses at once there is no pending connect to observe, and the test checks
  // nothing more.
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR &&
      WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set write;
    FD_ZERO(&write);
    FD_SET(s, &write);
    timeval timeout{0, 100000};
    auto start = std::chrono::steady_clock::now();
    // The refusal wakes poll early, but the socket is in the write set alone, so select must hide
    // it and sit out the rest of the 100 ms.
    EXPECT_EQ(select(0, nullptr, &write, nullptr, &timeout), 0) << "the write set waits on";
    // The 5 ms of slack allow for remaining time being cut to whole milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(write.fd_count, 0u);
  }
  closesocket(s);
}

TEST_F(Sockets, NonBlockingConnectSucceedsWritable) {
  SOCKET listener = testing::Listener();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  sockaddr_in address = Loopback(testing::PortOf(listener));
  int result = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  if (result == SOCKET_ERROR) {
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Starts as true so that the check below proves the wait wrote false.
    bool failed = true;
    EXPECT_EQ(Wait(s, true, 2000, &failed), 1);
    EXPECT_FALSE(failed);
  }
  // Reached on both paths, whether the connect finished at once or later.
  EXPECT_EQ(send(s, "x", 1, 0), 1);
  closesocket(s);
  closesocket(listener);
}

TEST_F(Sockets, UdpDatagramsCarryTheSender) {
  SOCKET a = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKET b = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // Port 0 lets the system choose a free port, so the real one is read back with PortOf.
  sockaddr_in any = Loopback(0);
  ASSERT_EQ(bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  ASSERT_EQ(bind(b, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  sockaddr_in to = Loopback(testing::PortOf(b));
  ASSERT_EQ(sendto(a, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 4);
  char buffer[16];
  sockaddr_in from{};
  int fromLength = sizeof(from);
  ASSERT_EQ(Wait(b, false, 2000), 1);
  ASSERT_EQ(recvfrom(b, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                     &fromLength), 4);
  EXPECT_EQ(ntohs(from.sin_port), testing::PortOf(a));
  EXPECT_EQ(std::string(buffer, 4), "ping");
  // Room for less than the address record.
  ASSERT_EQ(sendto(a, "pong", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 4);
  ASSERT_EQ(Wait(b, false, 2000), 1);
  // Four bytes cannot hold the 16-byte IPv4 record, so the call fails although a datagram was
  // there to read.
  fromLength = 4;
  EXPECT_EQ(recvfrom(b, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                     &fromLength), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(a);
  closesocket(b);
}

TEST_F(Sockets, OptionsInWinsockForms) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  char one = 1;
  // A single byte is accepted for a boolean option here, while a BOOL has four.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, 1), 0) << "1-byte BOOL";
  BOOL value = 0;
  int length = sizeof(value);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&value), &length), 0);
  // Any value other than 0 means on, so the test does not insist on 1.
  EXPECT_NE(value, 0);
  // Not read back, because Linux stores a buffer size different from the one requested.
  int size = 131070;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), sizeof(size)), 0);
  BOOL noDelay = TRUE;
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay),
                       sizeof(noDelay)), 0);
  // Lingering on, for 5 seconds; both fields must survive the round trip through the system's own
  // record.
  linger l{1, 5};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof(l)), 0);
  linger back{};
  length = sizeof(back);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &length), 0);
  EXPECT_EQ(back.l_onoff, 1);
  EXPECT_EQ(back.l_linger, 5);
  int type = 0;
  length = sizeof(type);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
  // The type comes back as Winsock's constant.
  EXPECT_EQ(type, SOCK_STREAM);
  // An option number without a translation must give WSAENOPROTOOPT.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, &one, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  closesocket(s);
}

TEST_F(Sockets, RefusalsCarryTheirWsaNumbers) {
  sockaddr_in address = Loopback(1);
  char byte = 0;
  struct Row {
    const char* what;
    std::function<bool()> call;
    int error;
  };
  // 9999 stands for a descriptor that is not open. Send reaches the kernel and gets WSAENOTSOCK,
  // but the short address and the unknown flag are refused earlier, so their own errors show that
  // arguments are checked before the system call.
  const Row rows[] = {
      {"closesocket(INVALID_SOCKET)", [] { return closesocket(INVALID_SOCKET) == SOCKET_ERROR; },
       WSAENOTSOCK},
      {"send on a descriptor not open", [&] { return send(9999, &byte, 1, 0) == SOCKET_ERROR; },
       WSAENOTSOCK},
      {"bind with a short record",
       [&] { return bind(9999, reinterpret_cast<sockaddr*>(&address), 4) == SOCKET_ERROR; },
       WSAEFAULT},
      {"recv with an unknown flag", [&] { return recv(9999, &byte, 1, 0x4000) == SOCKET_ERROR; },
       WSAEOPNOTSUPP},
      {"socket of an unknown type",
       [] { return socket(AF_INET, 99, 0) == INVALID_SOCKET; }, WSAESOCKTNOSUPPORT},
      {"socket of an unknown family",
       [] { return socket(77, SOCK_STREAM, 0) == INVALID_SOCKET; }, WSAEAFNOSUPPORT},
  };
  for (const Row& row : rows) {
    // Cleared before each row so that an error left by the row before cannot pass for this one.
    WSASetLastError(0);
    EXPECT_TRUE(row.call()) << row.what;
    EXPECT_EQ(WSAGetLastError(), row.error) << row.what;
  }
}

TEST_F(Sockets, SelectRefusesEmptySetsAndTimesOut) {
  fd_set empty;
  FD_ZERO(&empty);
  timeval zero{0, 0};
  // With no socket in any set there is nothing to wait for, so this is an error and not a
  // time-out.
  EXPECT_EQ(select(0, &empty, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  Pair pair;
  Connect(pair);
  EXPECT_EQ(Wait(pair.server, false, 20), 0);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(pair.server, &set);
  FD_SET(pair.server, &set);
  EXPECT_EQ(set.fd_count, 1u) << "FD_SET adds a socket once";
  FD_SET(pair.client, &set);
  // The removal leaves no gap: the remaining socket moves to index 0.
  FD_CLR(pair.server, &set);
  ASSERT_EQ(set.fd_count, 1u);
  EXPECT_EQ(set.fd_array[0], pair.client);
}

TEST_F(Sockets, SelectReportsAClosedSocket) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  closesocket(s);
  fd_set set;
  FD_ZERO(&set);
  // The number is still in range, so Descriptor accepts it; poll then marks it POLLNVAL, which
  // select reports as WSAENOTSOCK.
  FD_SET(s, &set);
  timeval zero{0, 0};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace
}  // namespace winsock
