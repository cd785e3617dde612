// KSocket, the base of the K links' sockets over Winsock: the handle, the last error as a link
// code (4000 to 4060), the socket library's start-up reference held by every object, options,
// and host and address helpers. A failed socket call follows one rule: the mapped error
// becomes the root of the calling thread's error tree, the operation's own code is added and
// returned; operations marked as closing close the handle first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsock/winsock2.h"

class KSocket {
 public:
  static constexpr int kWouldBlock = 4051;

  KSocket();
  virtual ~KSocket();
  KSocket(const KSocket&) = delete;
  KSocket& operator=(const KSocket&) = delete;

  // Starts the socket library for version 2.2 (4100 to 4106 as root on failure).
  static int AcquireSocketLibrary();
  static void ReleaseSocketLibrary();

  // Closes a valid handle; never fails.
  void Close();
  winsock::SOCKET GetHandle() const { return m_handle; }
  int GetLastError() const { return m_lastError; }

  // Maps the library's last error, stores and returns it.
  int UpdateLastError();
  static int GetLastSocketError();
  // The link code of a Winsock error number; 4048 (with a flow event) for any other number.
  static int SocketErrorToZ540Error(int wsaError);
  static bool IsConnectionLostError(int code);
  // No handle, or the last error says the connection is lost.
  bool IsDisconnected() const;

  int SetBlockingMode(bool blocking);
  int SetNonBlocking();
  int SetBlocking();
  int SetMinimumLatency();
  // A socket receive buffer of 131070 bytes.
  int SetBigReceiveBuffer();
  int SetKeepAlive();
  int SetLingerOptions(bool on, std::uint16_t seconds);
  int SetGracefulShutdown();
  int SetAbortiveShutdown(std::uint16_t seconds);

  // The host entry of name (the local host for null); 4112 on failure.
  static int GetHostByName(const char* name, winsock::hostent** entry);
  // The local host's IPv4 addresses as dotted texts, in the library's order.
  static int GetLocalIpAddresses(std::vector<std::string>* addresses);
  // The first address of the local host when interfaceName is its official name; 4117 when
  // none is found.
  static int GetIpAddressOfInterface(const char* interfaceName, std::string* address);
  // 0 for a dotted quad that prints back unchanged, else root 4118.
  static int IsValidIpAddress(const char* text);
  // Each byte is the number at the start of its part, modulo 256; missing parts are 0.
  static void ParseDottedQuad(const char* text, std::uint8_t bytes[4]);
  // Whether other lies in the subnet of address under mask ("127.0.0.1": of any local address).
  static bool IsInSameSubnet(const char* address, const char* mask, const char* other);
  // Whether a server answering from candidate is the configured one: for "127.0.0.1" any local
  // address, else the configured address itself, compared octet by octet.
  static bool IsAcceptedServerAddress(const char* configured, const char* candidate);

  // Waits in poll for the socket to be readable (or writable); true when it is. A failed wait
  // answers false with *failed set.
  bool Wait(bool write, long seconds, long microseconds, bool* failed);

 protected:
  // The common failure rule: the last error as root, then ownCode added; closes first when
  // close is set. Returns ownCode.
  int Fail(int ownCode, bool close);
  // A precondition failed: ownCode as root.
  int Refuse(int ownCode);
  // The time of a select wait, null for none.
  static winsock::timeval Timeout(long seconds, long microseconds);
  winsock::SOCKET m_handle = winsock::INVALID_SOCKET;
  int m_lastError = 0;
};
