// Windows Sockets 2 over POSIX sockets: the calls, records, constants and error numbers of
// Winsock, in namespace winsock (the names would clash with the POSIX ones at global scope).
//
// - SOCKET is the descriptor; INVALID_SOCKET and SOCKET_ERROR as on Windows. Sockets are
//   created close-on-exec; an accepted socket inherits the listening socket's non-blocking mode.
// - Every call sets the last error (WSAGetLastError, the thread's GetLastError) to a WSA error
//   number on failure. Calls that need the library (socket, select, getaddrinfo,
//   gethostbyname, gethostname) fail with WSANOTINITIALISED before WSAStartup.
// - A non-blocking connect answers WSAEWOULDBLOCK; select then reports the socket writable when
//   it connected, or in the except set when it failed, whose error SO_ERROR gives.
// - send and sendto never raise SIGPIPE: a broken connection is WSAECONNRESET (WSAESHUTDOWN
//   after shutdown(SD_SEND)).
// - select takes Winsock's fd_set (a count and an array; FD_SETSIZE 64) and waits in poll;
//   nothing spins. A null time-out waits for ever; nfds is ignored.
// - Option values of BOOL and int options may be 1 to 4 bytes long; SO_RCVTIMEO and
//   SO_SNDTIMEO take a DWORD of milliseconds; linger is two u_shorts; SO_ERROR answers WSA
//   error numbers.
// - Address records have Winsock's layout; AF_INET6 is 23 in them, as on Windows.
#pragma once

#include <sys/select.h>  // before the fd_set macros below, which replace the POSIX ones

#include <cstddef>

#include "platform/types/wintypes.h"

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO

namespace winsock {

using u_char = unsigned char;
using u_short = unsigned short;
using u_int = unsigned int;
using u_long = ULONG;
using SOCKET = UINT_PTR;
using ADDRESS_FAMILY = USHORT;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

// Library.
inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

inline constexpr WORD MAKEWORD(BYTE low, BYTE high) {
  return static_cast<WORD>(low | (high << 8));
}

// Versions 1.0 to 2.2 are accepted; wVersion is the lower of the request and 2.2. Each
// successful call must be matched by one WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// Error numbers.
inline constexpr int WSA_INVALID_HANDLE = 6;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSA_INVALID_PARAMETER = 87;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
inline constexpr int WSAENOMORE = 10102;
inline constexpr int WSAECANCELLED = 10103;
inline constexpr int WSAEINVALIDPROCTABLE = 10104;
inline constexpr int WSAEINVALIDPROVIDER = 10105;
inline constexpr int WSAEPROVIDERFAILEDINIT = 10106;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSASERVICE_NOT_FOUND = 10108;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSA_E_NO_MORE = 10110;
inline constexpr int WSA_E_CANCELLED = 10111;
inline constexpr int WSAEREFUSED = 10112;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The symbolic name of a Winsock error number ("WSAECONNREFUSED"), or null for a number that
// is not one.
const char* WSAErrorName(int error);
// The WSA error number for errno value `error` (WSAEINVAL for one without a closer number).
int WSAErrorFromErrno(int error);

// Families, types, protocols.
inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int AF_INET6 = 23;
inline constexpr int PF_UNSPEC = AF_UNSPEC;
inline constexpr int PF_INET = AF_INET;
inline constexpr int PF_INET6 = AF_INET6;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int SOCK_RAW = 3;
inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_ICMP = 1;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;
inline constexpr int IPPROTO_IPV6 = 41;

// Options.
inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_DEBUG = 0x0001;
inline constexpr int SO_ACCEPTCONN = 0x0002;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_KEEPALIVE = 0x0008;
inline constexpr int SO_DONTROUTE = 0x0010;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_LINGER = 0x0080;
inline constexpr int SO_OOBINLINE = 0x0100;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
inline constexpr int SO_SNDLOWAT = 0x1003;
inline constexpr int SO_RCVLOWAT = 0x1004;
inline constexpr int SO_SNDTIMEO = 0x1005;
inline constexpr int SO_RCVTIMEO = 0x1006;
inline constexpr int SO_ERROR = 0x1007;
inline constexpr int SO_TYPE = 0x1008;
inline constexpr int TCP_NODELAY = 0x0001;
inline constexpr int IP_TOS = 3;
inline constexpr int IP_TTL = 4;
inline constexpr int IP_MULTICAST_IF = 9;
inline constexpr int IP_MULTICAST_TTL = 10;
inline constexpr int IP_MULTICAST_LOOP = 11;
inline constexpr int IP_ADD_MEMBERSHIP = 12;
inline constexpr int IP_DROP_MEMBERSHIP = 13;

struct linger {
  u_short l_onoff;
  u_short l_linger;
};

// Flags of send and receive calls.
inline constexpr int MSG_OOB = 0x1;
inline constexpr int MSG_PEEK = 0x2;
inline constexpr int MSG_DONTROUTE = 0x4;
inline constexpr int MSG_WAITALL = 0x8;

inline constexpr int SOMAXCONN = 0x7FFFFFFF;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// ioctlsocket commands.
inline constexpr LONG FIONREAD = 0x4004667F;
inline constexpr LONG FIONBIO = static_cast<LONG>(0x8004667Eu);

// Addresses (network byte order where Winsock has it).
struct in_addr {
  ULONG s_addr;
};
struct in6_addr {
  u_char s6_addr[16];
};
using IN_ADDR = in_addr;

inline constexpr ULONG INADDR_ANY = 0x00000000u;
inline constexpr ULONG INADDR_LOOPBACK = 0x7F000001u;
inline constexpr ULONG INADDR_BROADCAST = 0xFFFFFFFFu;
inline constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;
inline constexpr int INET_ADDRSTRLEN = 22;
inline constexpr int INET6_ADDRSTRLEN = 65;

struct sockaddr {
  ADDRESS_FAMILY sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};
struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  in6_addr sin6_addr;
  ULONG sin6_scope_id;
};
struct sockaddr_storage {
  ADDRESS_FAMILY ss_family;
  char ss_pad1[6];
  LONGLONG ss_align;
  char ss_pad2[112];
};
using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR = sockaddr*;

struct ip_mreq {
  in_addr imr_multiaddr;
  in_addr imr_interface;
};

u_short htons(u_short value);
u_short ntohs(u_short value);
u_long htonl(u_long value);
u_long ntohl(u_long value);

// Dotted IPv4 text to an address in network order; INADDR_NONE when it is not one.
ULONG inet_addr(const char* text);
// Dotted text of an address, in a buffer of the calling thread kept until its next call.
char* inet_ntoa(in_addr address);
// 1 when converted, 0 when the text is not an address of the family, -1 (WSAEAFNOSUPPORT)
// for another family.
int inet_pton(int family, const char* text, void* address);
const char* inet_ntop(int family, const void* address, char* text, size_t size);

// Name resolution.
inline constexpr int AI_PASSIVE = 0x01;
inline constexpr int AI_CANONNAME = 0x02;
inline constexpr int AI_NUMERICHOST = 0x04;
inline constexpr int AI_NUMERICSERV = 0x08;
inline constexpr int AI_ADDRCONFIG = 0x0400;
inline constexpr int EAI_AGAIN = WSATRY_AGAIN;
inline constexpr int EAI_BADFLAGS = WSAEINVAL;
inline constexpr int EAI_FAIL = WSANO_RECOVERY;
inline constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
inline constexpr int EAI_MEMORY = WSA_NOT_ENOUGH_MEMORY;
inline constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
inline constexpr int EAI_SERVICE = WSATYPE_NOT_FOUND;
inline constexpr int EAI_SOCKTYPE = WSAESOCKTNOSUPPORT;

struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};
using ADDRINFOA = addrinfo;

// 0, or an EAI_ value (also the last error).
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* info);

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
// IPv4 entries only, in storage of the calling thread kept until its next call.
hostent* gethostbyname(const char* name);
int gethostname(char* name, int size);

// Sockets.
SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* address, int length);
int shutdown(SOCKET s, int how);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to,
           int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int getsockname(SOCKET s, sockaddr* address, int* length);
int getpeername(SOCKET s, sockaddr* address, int* length);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int ioctlsocket(SOCKET s, LONG command, u_long* argument);

// select.
#define FD_SETSIZE 64

struct fd_set {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
struct timeval {
  LONG tv_sec;
  LONG tv_usec;
};

// The number of sockets ready, 0 on time-out, SOCKET_ERROR; each set keeps its ready sockets.
// WSAEINVAL when all three sets are empty or null, WSAENOTSOCK for a socket not open.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
           const timeval* timeout);
// FD_ISSET.
int WSAFDIsSet(SOCKET s, fd_set* set);

// Event selection: a socket signals an event object (a manual-reset event of platform/sync,
// which takes part in WaitForMultipleObjects) when one of the selected network events
// happens. FD_READ, FD_ACCEPT and FD_CLOSE wait for data, a connection or the peer's close;
// FD_WRITE and FD_CONNECT for the socket to take data. Once it has signalled, a selection
// rests until it is re-enabled: by another WSAEventSelect (which signals at once when the
// condition still holds) or by a recv, recvfrom or accept on the socket. The socket becomes
// non-blocking; networkEvents 0 cancels the selection, and so does closesocket. One thread of
// the library waits for every selection, in poll.
inline constexpr long FD_READ = 0x01;
inline constexpr long FD_WRITE = 0x02;
inline constexpr long FD_OOB = 0x04;
inline constexpr long FD_ACCEPT = 0x08;
inline constexpr long FD_CONNECT = 0x10;
inline constexpr long FD_CLOSE = 0x20;

using WSAEVENT = HANDLE;
inline const WSAEVENT WSA_INVALID_EVENT = nullptr;

// A manual-reset event, not signalled; WSA_INVALID_EVENT on failure.
WSAEVENT WSACreateEvent();
BOOL WSACloseEvent(WSAEVENT event);
BOOL WSASetEvent(WSAEVENT event);
BOOL WSAResetEvent(WSAEVENT event);
// 0 or SOCKET_ERROR (WSAENOTSOCK, WSAEINVAL for an event that is not one).
int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents);

}  // namespace winsock

#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_ISSET(s, set) ::winsock::WSAFDIsSet((s), (set))
#define FD_SET(s, set)                                                                 \
  do {                                                                                 \
    ::winsock::u_int quorin_i_;                                                        \
    for (quorin_i_ = 0; quorin_i_ < (set)->fd_count; ++quorin_i_)                      \
      if ((set)->fd_array[quorin_i_] == (s)) break;                                    \
    if (quorin_i_ == (set)->fd_count && (set)->fd_count < FD_SETSIZE)                  \
      (set)->fd_array[(set)->fd_count++] = (s);                                        \
  } while (0)
#define FD_CLR(s, set)                                                                 \
  do {                                                                                 \
    for (::winsock::u_int quorin_i_ = 0; quorin_i_ < (set)->fd_count; ++quorin_i_) {   \
      if ((set)->fd_array[quorin_i_] == (s)) {                                         \
        for (; quorin_i_ + 1 < (set)->fd_count; ++quorin_i_)                           \
          (set)->fd_array[quorin_i_] = (set)->fd_array[quorin_i_ + 1];                 \
        --(set)->fd_count;                                                             \
        break;                                                                         \
      }                                                                                \
    }                                                                                  \
  } while (0)
