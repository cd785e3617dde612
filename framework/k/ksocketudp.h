// UDP sockets of the K links: datagrams to one address or to a multicast group on every local
// interface, receives with the sender's address, multicast membership.
#pragma once

#include <cstdint>
#include <string>

#include "framework/k/ksocket.h"

class KSocketUDP : public KSocket {
 public:
  // A datagram socket bound to every local address at localPort (0: the system chooses).
  int Open(std::uint16_t localPort);
  // To a multicast group on every local interface, else to the one address.
  int Send(const void* bytes, std::uint32_t count, const char* address, std::uint16_t port,
           std::uint32_t* sent);
  int SendToCurrentInterface(const void* bytes, std::uint32_t count, const char* address,
                             std::uint16_t port, std::uint32_t* sent);
  int SendToAllInterfaces(const void* bytes, std::uint32_t count, const char* address,
                          std::uint16_t port, std::uint32_t* sent);
  int SetMulticastInterface(const char* localAddress);
  // One datagram; a connection reset reported for an earlier datagram is skipped. A datagram
  // larger than room is dropped and fails (the socket error of an oversized message, 4303).
  int Receive(void* buffer, std::uint32_t room, std::string* senderAddress,
              std::uint16_t* senderPort, std::uint32_t* received);
  // On the local address that equals interfaceAddress, or on every one when it is empty.
  int JoinMulticastGroup(const char* group, const char* interfaceAddress);
  int LeaveMulticastGroup(const char* group);

  // Class D: the number before the first dot lies in 224 to 239.
  static bool IsMulticastAddress(const char* address);
};
