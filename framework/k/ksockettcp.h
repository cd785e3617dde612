// TCP sockets of the K links: client connections with a connect time-out, listening sockets and
// accepted connections; sends, receives and waits. Client and accepted sockets get a 131070-
// byte receive buffer; a client socket stays non-blocking after its connect.
#pragma once

#include <cstdint>

#include "framework/k/ksocket.h"

class KSocketTCP : public KSocket {
 public:
  // Connects to a dotted IPv4 address (no name lookup) within the time. A connect that does
  // not stand in time, refused or unreachable included, is 4210 once the time has run out.
  int OpenClientSocket(const char* address, std::uint16_t port, long seconds, long microseconds);
  // Listens on every local address; the socket stays blocking.
  int OpenServerSocket(std::uint16_t port, int backlog);
  // Listens for one client, waits for it and becomes the connection.
  int OpenServerSocketAndConnect(std::uint16_t port, long seconds, long microseconds);
  // On a listening socket: a new socket for the next client, or none when nobody came in time.
  int AcceptConnection(KSocketTCP** accepted, long seconds, long microseconds);

  // One library call for the whole count or room. A socket that cannot take or give data now
  // answers kWouldBlock with 0 bytes and leaves the error tree alone; a receive of 0 bytes
  // (the peer closed) is a success.
  int Send(const void* bytes, std::uint32_t count, std::uint32_t* sent);
  int Receive(void* buffer, std::uint32_t room, std::uint32_t* received);
  int WaitForIncomingData(bool* available, long seconds, long microseconds);
};
