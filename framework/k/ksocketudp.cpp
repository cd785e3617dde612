// UDP sockets.
#include "framework/k/ksocketudp.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"

namespace ws = winsock;

namespace {

// Sends and receives datagrams on one socket bound to a local port. Send looks at the target
// address: a multicast group gets the datagram through every local address in turn, another
// address gets it once. Receive hands over one whole datagram with its sender, or an error.
// Joining and leaving a group walk the same list of local addresses, read anew on each call
// through GetLocalIpAddresses.
ws::sockaddr_in Address(const char* address, std::uint16_t port) {
  ws::sockaddr_in a{};
  a.sin_family = ws::AF_INET;
  a.sin_port = ws::htons(port);
  a.sin_addr.s_addr = ws::inet_addr(address ? address : "");
  return a;
}

int ClampUdpCount(std::uint32_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

}  // namespace

// Needs an object without a handle, else 4301. With localPort 0 the system picks a free port.
int KSocketUDP::Open(std::uint16_t localPort) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, localPort, 0, 4300, 4301, this);
  }
  if (m_handle != ws::INVALID_SOCKET) return Refuse(4301);
  m_handle = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, ws::IPPROTO_UDP);
  if (m_handle == ws::INVALID_SOCKET) return Fail(4300, true);
  char reuse = 1;
  ws::sockaddr_in local{};
  local.sin_family = ws::AF_INET;
  local.sin_port = ws::htons(localPort);
  local.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
  if (ws::setsockopt(m_handle, ws::SOL_SOCKET, ws::SO_REUSEADDR, &reuse, 1) != 0 ||
      ws::bind(m_handle, reinterpret_cast<ws::sockaddr*>(&local), sizeof(local)) != 0) {
    return Fail(4300, true);
  }
  return 0;
}

bool KSocketUDP::IsMulticastAddress(const char* address) {
  if (!address) return false;
  long first = std::strtol(address, nullptr, 10);
  return first >= 224 && first <= 239;
}

int KSocketUDP::Send(const void* bytes, std::uint32_t count, const char* address,
                     std::uint16_t port, std::uint32_t* sent) {
  int result = IsMulticastAddress(address) ? SendToAllInterfaces(bytes, count, address, port, sent)
                                           : SendToCurrentInterface(bytes, count, address, port, sent);
  // kWouldBlock is passed on without an entry in the error tree, so the caller can simply try
  // again later.
  if (result != 0 && result != kWouldBlock) return KCascadeError(4302, this, __LINE__);
  return result;
}

// inet_addr does no name lookup, so address must be a dotted text.
int KSocketUDP::SendToCurrentInterface(const void* bytes, std::uint32_t count,
                                       const char* address, std::uint16_t port,
                                       std::uint32_t* sent) {
  *sent = 0;
  ws::sockaddr_in to = Address(address, port);
  int n = ws::sendto(m_handle, static_cast<const char*>(bytes), ClampUdpCount(count), 0,
                 reinterpret_cast<ws::sockaddr*>(&to), sizeof(to));
  if (n == ws::SOCKET_ERROR) {
    if (ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) return kWouldBlock;
    return Fail(4309, false);
  }
  *sent = static_cast<std::uint32_t>(n);
  return 0;
}

// Each local address sends its own copy, and *sent holds the count of the last one, not the sum:
// 100 bytes over three addresses are three datagrams and *sent is 100. The first failure ends the
// loop, with earlier copies already gone.
int KSocketUDP::SendToAllInterfaces(const void* bytes, std::uint32_t count, const char* address,
                                    std::uint16_t port, std::uint32_t* sent) {
  std::vector<std::string> locals;
  if (GetLocalIpAddresses(&locals) != 0) return KCascadeError(4310, this, __LINE__);
  for (const std::string& local : locals) {
    int result = SetMulticastInterface(local.c_str());
    if (result == 0) result = SendToCurrentInterface(bytes, count, address, port, sent);
    if (result != 0) return KCascadeError(4310, this, __LINE__);
  }
  return 0;
}

// Picks the interface for outgoing multicast; the choice stays on the socket until the next call.
int KSocketUDP::SetMulticastInterface(const char* localAddress) {
  ws::in_addr local{ws::inet_addr(localAddress ? localAddress : "")};
  if (ws::setsockopt(m_handle, ws::IPPROTO_IP, ws::IP_MULTICAST_IF, reinterpret_cast<const char*>(&local),
                 sizeof(local)) != 0) {
    return Fail(4304, false);
  }
  return 0;
}

int KSocketUDP::Receive(void* buffer, std::uint32_t room, std::string* senderAddress,
                        std::uint16_t* senderPort, std::uint32_t* received) {
  *received = 0;
  // The loop repeats only for WSAECONNRESET. On a UDP socket Winsock reports it when an earlier
  // send met a closed port, which says nothing about the next datagram.
  for (;;) {
    // A datagram larger than the room is refused whole, as Winsock does (WSAEMSGSIZE), never
    // handed on cut short: its frame would run into the next datagram.
    ws::u_long pending = 0;
    // Asked before recvfrom, which takes the datagram off the queue. If the query fails, the
    // datagram is not treated as oversized.
    const bool oversized =
        ws::ioctlsocket(m_handle, ws::FIONREAD, &pending) == 0 && pending > room;
    ws::sockaddr_in from{};
    int fromLength = sizeof(from);
    int n = ws::recvfrom(m_handle, static_cast<char*>(buffer), ClampUdpCount(room), 0,
                     reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
    if (n != ws::SOCKET_ERROR && oversized) {
      // Sets the error for Fail to pick up: WSAEMSGSIZE is 10040, four above WSAEINPROGRESS, so
      // the root becomes 4006 + 4 = 4010. *received stays 0 and the sender fields keep their old
      // values.
      ws::WSASetLastError(ws::WSAEMSGSIZE);
      return Fail(4303, false);
    }
    if (n != ws::SOCKET_ERROR) {
      *senderAddress = ws::inet_ntoa(from.sin_addr);
      *senderPort = ws::ntohs(from.sin_port);
      *received = static_cast<std::uint32_t>(n);
      return 0;
    }
    int error = ws::WSAGetLastError();
    if (error == ws::WSAEWOULDBLOCK) return kWouldBlock;
    if (error != ws::WSAECONNRESET) return Fail(4303, false);
  }
}

int KSocketUDP::JoinMulticastGroup(const char* group, const char* interfaceAddress) {
  if (!IsMulticastAddress(group)) return Refuse(4305);
  std::vector<std::string> locals;
  if (GetLocalIpAddresses(&locals) != 0) {
    Close();
    return KCascadeError(4304, this, __LINE__);
  }
  // Null and empty both mean joining on each local address.
  bool anyInterface = !interfaceAddress || !*interfaceAddress;
  bool matched = false;
  for (const std::string& local : locals) {
    // Compared as text, so interfaceAddress must be written exactly as inet_ntoa prints it.
    if (!anyInterface && local != interfaceAddress) continue;
    matched = true;
    ws::ip_mreq membership{{ws::inet_addr(group)}, {ws::inet_addr(local.c_str())}};
    // Membership is held per interface, hence one call per address. The 8 bytes are the group and
    // the interface address, 4 each. If a later call fails, groups joined before it stay joined.
    if (ws::setsockopt(m_handle, ws::IPPROTO_IP, ws::IP_ADD_MEMBERSHIP,
                   reinterpret_cast<const char*>(&membership), 8) != 0) {
      return Fail(4304, false);
    }
  }
  // The address asked for is not one of this host's, so the socket is closed and 4308 returned.
  if (!anyInterface && !matched) {
    Close();
    return Refuse(4308);
  }
  return 0;
}

// Drops the membership address by address and stops at the first refusal with 4306, leaving the
// socket open.
int KSocketUDP::LeaveMulticastGroup(const char* group) {
  if (!IsMulticastAddress(group)) return Refuse(4307);
  std::vector<std::string> locals;
  if (GetLocalIpAddresses(&locals) != 0) return KCascadeError(4306, this, __LINE__);
  for (const std::string& local : locals) {
    ws::ip_mreq membership{{ws::inet_addr(group)}, {ws::inet_addr(local.c_str())}};
    if (ws::setsockopt(m_handle, ws::IPPROTO_IP, ws::IP_DROP_MEMBERSHIP,
                   reinterpret_cast<const char*>(&membership), 8) != 0) {
      return Fail(4306, false);
    }
  }
  return 0;
}
