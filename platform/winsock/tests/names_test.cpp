// Winsock's address texts, byte order, name resolution and error names.
#include <cstring>
#include <string>

#include "platform/winsock/tests/support.h"

namespace winsock {
namespace {

// Checks the translation tables and text conversions around the socket calls: error numbers to
// names, errno to WSA numbers, addresses to text and back, and the records name resolution
// returns. The resolution and host name tests open a Library first, while the error and address
// text tests run without one. Addresses are compared after ntohl, so the expected values read the
// same on any byte order.
TEST(Names, ErrorNamesAndErrnoTranslation) {
  EXPECT_STREQ(WSAErrorName(WSAEWOULDBLOCK), "WSAEWOULDBLOCK");
  EXPECT_STREQ(WSAErrorName(10061), "WSAECONNREFUSED");
  EXPECT_STREQ(WSAErrorName(WSANOTINITIALISED), "WSANOTINITIALISED");
  EXPECT_STREQ(WSAErrorName(WSAHOST_NOT_FOUND), "WSAHOST_NOT_FOUND");
  // A number without a name gives null, so callers must check before printing.
  EXPECT_EQ(WSAErrorName(12345), nullptr);
  struct Row {
    int error;
    int wsa;
  };
  // The mapping is not one to one: EAGAIN and EINPROGRESS share WSAEWOULDBLOCK, and EPIPE joins
  // ECONNRESET.
  const Row rows[] = {{0, 0},
                      {EAGAIN, WSAEWOULDBLOCK},
                      {EINPROGRESS, WSAEWOULDBLOCK},
                      {ECONNREFUSED, WSAECONNREFUSED},
                      {ETIMEDOUT, WSAETIMEDOUT},
                      {ECONNRESET, WSAECONNRESET},
                      {EPIPE, WSAECONNRESET},
                      {EADDRINUSE, WSAEADDRINUSE},
                      {EHOSTUNREACH, WSAEHOSTUNREACH},
                      {EBADF, WSAENOTSOCK},
                      {ENOSPC, WSAEINVAL}};
  for (const Row& row : rows) EXPECT_EQ(WSAErrorFromErrno(row.error), row.wsa) << row.error;
}

TEST(Names, AddressTextsAndByteOrder) {
  EXPECT_EQ(htons(0x1234), ntohs(0x1234));
  EXPECT_EQ(ntohl(inet_addr("127.0.0.1")), 0x7F000001u);
  // 300 does not fit in one byte of an address.
  EXPECT_EQ(inet_addr("300.1.1.1"), INADDR_NONE);
  EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
  in_addr a{inet_addr("10.20.30.40")};
  EXPECT_STREQ(inet_ntoa(a), "10.20.30.40");
  in_addr b{};
  EXPECT_EQ(inet_pton(AF_INET, "192.168.1.10", &b), 1);
  // One byte for each part: 192 is C0, 168 is A8, 1 is 01 and 10 is 0A.
  EXPECT_EQ(ntohl(b.s_addr), 0xC0A8010Au);
  // Two kinds of failure: 0 means the text is no address of that family, SOCKET_ERROR that the
  // family itself is unknown.
  EXPECT_EQ(inet_pton(AF_INET, "192.168.1", &b), 0);
  EXPECT_EQ(inet_pton(99, "1.2.3.4", &b), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  in6_addr six{};
  ASSERT_EQ(inet_pton(AF_INET6, "::1", &six), 1);
  char text[INET6_ADDRSTRLEN];
  ASSERT_NE(inet_ntop(AF_INET6, &six, text, sizeof(text)), nullptr);
  EXPECT_STREQ(text, "::1");
}

TEST(Names, NumericResolutionGivesWinsockRecords) {
  testing::Library library;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric hosts need no name server, so the result does not depend on the machine's network.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* result = nullptr;
  ASSERT_EQ(getaddrinfo("127.0.0.1", "10001", &hints, &result), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ai_family, AF_INET);
  EXPECT_EQ(result->ai_socktype, SOCK_STREAM);
  ASSERT_EQ(result->ai_addrlen, sizeof(sockaddr_in));
  const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  EXPECT_EQ(in->sin_family, AF_INET);
  EXPECT_EQ(ntohs(in->sin_port), 10001);
  EXPECT_EQ(ntohl(in->sin_addr.s_addr), 0x7F000001u);
  freeaddrinfo(result);

  hints.ai_family = AF_INET6;
  ASSERT_EQ(getaddrinfo("::1", nullptr, &hints, &result), 0);
  EXPECT_EQ(result->ai_family, AF_INET6);
  EXPECT_EQ(result->ai_addr->sa_family, AF_INET6) << "23 in Winsock records";
  freeaddrinfo(result);

  hints.ai_family = AF_INET;
  EXPECT_EQ(getaddrinfo("not-a-number", nullptr, &hints, &result), EAI_NONAME);
  // The pointer still held the freed list from before, so this shows that a failure clears it.
  EXPECT_EQ(result, nullptr);
  hints.ai_family = 99;
  EXPECT_EQ(getaddrinfo("127.0.0.1", nullptr, &hints, &result), EAI_FAMILY);
}

TEST(Names, LocalHostNameAndItsAddresses) {
  testing::Library library;
  char name[256];
  ASSERT_EQ(gethostname(name, sizeof(name)), 0);
  EXPECT_GT(std::strlen(name), 0u);
  char tiny[1];
  // The name has at least one character, so with its terminator it cannot fit in one byte.
  EXPECT_EQ(gethostname(tiny, sizeof(tiny)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  hostent* entry = gethostbyname("localhost");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->h_addrtype, AF_INET);
  EXPECT_EQ(entry->h_length, 4);
  ASSERT_NE(entry->h_addr_list[0], nullptr);
  in_addr first;
  // Copied because the list holds plain char pointers, which promise no alignment for in_addr.
  std::memcpy(&first, entry->h_addr_list[0], sizeof(first));
  // The shift leaves the first part of the address, so any 127.x.x.x address passes.
  EXPECT_EQ(ntohl(first.s_addr) >> 24, 127u);
}

}  // namespace
}  // namespace winsock
