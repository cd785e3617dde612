// MSocket and MSocketTCP: the TCP client socket of the arm link, over Winsock. Failures raise
// an MException whose error is of class "MSocket" or "MSocketTCP".
#pragma once

#include "framework/core/merror.h"
#include "platform/winsock/winsock2.h"

namespace arvo {

class MSocket {
 public:
  // Acquires the socket library (Winsock 2.2).
  MSocket();
  // Closes the socket and releases the library once.
  virtual ~MSocket();
  MSocket(const MSocket&) = delete;
  MSocket& operator=(const MSocket&) = delete;

  bool IsOpen() const { return m_socket != winsock::INVALID_SOCKET; }
  void Close();
  void SetBlockingMode(bool blocking);
  // A receive buffer of 131070 bytes.
  void SetBigReceiveBuffer();

  // "EWOULDBLOCK" for WSAEWOULDBLOCK and so on; "SOMESOCKETERROR" for a number not listed.
  static const TCHAR* SocketErrorName(int number);
  // The error "SocketError" with the parameters "errorCode" and "text" (the name).
  static MError SocketErrorToMError(int number);

 protected:
  [[noreturn]] void Raise(const TCHAR* className, const TCHAR* method, const TCHAR* error,
                          int socketError, bool close);
  winsock::SOCKET m_socket = winsock::INVALID_SOCKET;

 private:
  bool m_library = false;
};

class MSocketTCP : public MSocket {
 public:
  // Connects to an IPv4 address within the time given: true when connected, false with the
  // socket closed when the time ran out. Errors close the socket.
  bool OpenClientSocket(const TCHAR* address, USHORT port, LONG seconds, LONG microseconds);
  // The bytes sent or received now; 0 when the socket cannot take or give any. A closed
  // connection raises "ConnectionClosedByRemote".
  int Send(const BYTE* bytes, int length);
  int Receive(BYTE* buffer, int length);
  // All bytes within limitMs, waiting in select between attempts; false when the time ran out.
  bool SendExactly(const BYTE* bytes, int length, int* sent, DWORD limitMs);
  bool ReceiveExactly(BYTE* buffer, int length, int* received, DWORD limitMs);
};

}  // namespace arvo
