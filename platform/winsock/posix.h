// The POSIX socket headers for the implementation files, with the values the translation needs
// taken under names of their own and the macros that share Winsock's names removed, so that
// winsock2.h can follow. Include it first, then winsock2.h.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace winsock::posix {

// Saves the system's socket constants as typed values while their macros still exist, then removes
// those macros. The order matters: each constant must be initialised above the #undef block, since
// below it the name is gone or already carries Winsock's value. The macros have to go because the
// preprocessor would otherwise rewrite the same names inside winsock2.h. Translation code can then
// write AF_INET for Winsock's number and posix::kAfInet for the system's within one expression. A
// name added to both sides needs a constant here as well as an #undef below.
inline constexpr int kAfUnspec = AF_UNSPEC;
inline constexpr int kAfInet = AF_INET;
// The two sides disagree here: Linux uses 10, Winsock records use 23, so a family number copied
// without translation names the wrong protocol.
inline constexpr int kAfInet6 = AF_INET6;
inline constexpr int kSolSocket = SOL_SOCKET;
inline constexpr int kSoDebug = SO_DEBUG;
inline constexpr int kSoAcceptConn = SO_ACCEPTCONN;
inline constexpr int kSoReuseAddr = SO_REUSEADDR;
inline constexpr int kSoKeepAlive = SO_KEEPALIVE;
inline constexpr int kSoDontRoute = SO_DONTROUTE;
inline constexpr int kSoBroadcast = SO_BROADCAST;
inline constexpr int kSoLinger = SO_LINGER;
inline constexpr int kSoOobInline = SO_OOBINLINE;
inline constexpr int kSoSndBuf = SO_SNDBUF;
inline constexpr int kSoRcvBuf = SO_RCVBUF;
inline constexpr int kSoSndLowat = SO_SNDLOWAT;
inline constexpr int kSoRcvLowat = SO_RCVLOWAT;
inline constexpr int kSoSndTimeo = SO_SNDTIMEO;
inline constexpr int kSoRcvTimeo = SO_RCVTIMEO;
inline constexpr int kSoError = SO_ERROR;
inline constexpr int kSoType = SO_TYPE;
inline constexpr int kIpprotoIp = IPPROTO_IP;
inline constexpr int kIpprotoTcp = IPPROTO_TCP;
inline constexpr int kTcpNoDelay = TCP_NODELAY;
inline constexpr int kIpTos = IP_TOS;
// On Linux this is 2 while Winsock's IP_TTL is 4, and 4 means IP_OPTIONS to Linux, so an
// untranslated number would set a different option instead of failing.
inline constexpr int kIpTtl = IP_TTL;
inline constexpr int kIpMulticastIf = IP_MULTICAST_IF;
inline constexpr int kIpMulticastTtl = IP_MULTICAST_TTL;
inline constexpr int kIpMulticastLoop = IP_MULTICAST_LOOP;
inline constexpr int kIpAddMembership = IP_ADD_MEMBERSHIP;
inline constexpr int kIpDropMembership = IP_DROP_MEMBERSHIP;
inline constexpr int kMsgOob = MSG_OOB;
inline constexpr int kMsgPeek = MSG_PEEK;
inline constexpr int kMsgDontRoute = MSG_DONTROUTE;
// Linux has 0x100 here and Winsock 0x8, so flag words must be translated bit by bit and not passed
// through.
inline constexpr int kMsgWaitAll = MSG_WAITALL;
// Its macro stays defined below. The flag makes a send on a broken connection fail with EPIPE
// instead of raising SIGPIPE.
inline constexpr int kMsgNoSignal = MSG_NOSIGNAL;
inline constexpr int kSomaxconn = SOMAXCONN;
// Unsigned long, the type glibc's ioctl takes for its request.
inline constexpr unsigned long kFionRead = FIONREAD;
inline constexpr int kAiPassive = AI_PASSIVE;
inline constexpr int kAiCanonName = AI_CANONNAME;
inline constexpr int kAiNumericHost = AI_NUMERICHOST;
inline constexpr int kAiNumericServ = AI_NUMERICSERV;
inline constexpr int kAiAddrConfig = AI_ADDRCONFIG;
inline constexpr int kEaiAgain = EAI_AGAIN;
inline constexpr int kEaiBadFlags = EAI_BADFLAGS;
inline constexpr int kEaiFail = EAI_FAIL;
inline constexpr int kEaiFamily = EAI_FAMILY;
inline constexpr int kEaiMemory = EAI_MEMORY;
inline constexpr int kEaiNoName = EAI_NONAME;
inline constexpr int kEaiService = EAI_SERVICE;
inline constexpr int kEaiSockType = EAI_SOCKTYPE;
// This code means that the actual reason is in errno, so errno must be read before another call
// changes it.
inline constexpr int kEaiSystem = EAI_SYSTEM;
#ifdef EAI_NODATA
inline constexpr int kEaiNoData = EAI_NODATA;
#else
// Without a separate system code this equals kEaiNoName, so the two must not both be case labels
// of one switch.
inline constexpr int kEaiNoData = EAI_NONAME;
#endif

}  // namespace winsock::posix

#undef AF_UNSPEC
#undef AF_INET
#undef AF_INET6
#undef PF_UNSPEC
#undef PF_INET
#undef PF_INET6
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef SOCK_RAW
#undef IPPROTO_IP
#undef IPPROTO_ICMP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef IPPROTO_IPV6
#undef SOL_SOCKET
#undef SO_DEBUG
#undef SO_ACCEPTCONN
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_DONTROUTE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_OOBINLINE
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_SNDLOWAT
#undef SO_RCVLOWAT
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef IP_TOS
#undef IP_TTL
#undef IP_MULTICAST_IF
#undef IP_MULTICAST_TTL
#undef IP_MULTICAST_LOOP
#undef IP_ADD_MEMBERSHIP
#undef IP_DROP_MEMBERSHIP
#undef MSG_OOB
#undef MSG_PEEK
#undef MSG_DONTROUTE
#undef MSG_WAITALL
#undef SOMAXCONN
#undef FIONREAD
#undef FIONBIO
#undef INADDR_ANY
#undef INADDR_LOOPBACK
#undef INADDR_BROADCAST
#undef INADDR_NONE
#undef INET_ADDRSTRLEN
#undef INET6_ADDRSTRLEN
#undef AI_PASSIVE
#undef AI_CANONNAME
#undef AI_NUMERICHOST
#undef AI_NUMERICSERV
#undef AI_ADDRCONFIG
#undef EAI_AGAIN
#undef EAI_BADFLAGS
#undef EAI_FAIL
#undef EAI_FAMILY
#undef EAI_MEMORY
#undef EAI_NONAME
#undef EAI_SERVICE
#undef EAI_SOCKTYPE
#undef htons
#undef ntohs
#undef htonl
#undef ntohl
#undef h_addr
#undef s6_addr
