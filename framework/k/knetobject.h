// KNetObject, the network object of the K links below their framing: the send buffer, in which
// each frame is built in place; the receive buffer, a number of receive windows long, from
// which frames are decoded in place; the send counter; and the socket side: sends that wait in
// poll while the socket refuses data, receives bounded by the window, the time-outs. What
// varies between links is the frame header (WriteHeader, ReadHeader) and the messages, which
// each link's KNetObjectEthernet frames and decodes; the socket operations are those of
// KNetObjectTCP and KNetObjectUDP. Nothing is allocated per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/k/kstopwatch.h"
#include "platform/winsock/winsock2.h"

class KSocket;

class KNetObject {
 public:
  // receiveSize is the window: the most bytes that may be unread at once.
  KNetObject(std::uint32_t sendSize, std::uint32_t receiveSize, std::uint32_t receiveWindows,
             const char* peerName, int peerPort, bool nonBlocking, bool minimumLatency,
             long waitSeconds, long waitMicroseconds, std::uint32_t receiveTimeoutMs,
             std::uint32_t sendTimeoutMs);
  virtual ~KNetObject();
  KNetObject(const KNetObject&) = delete;
  KNetObject& operator=(const KNetObject&) = delete;

  virtual bool IsOpen() const = 0;
  // Stores the wait time-out, carrying whole seconds out of the microseconds.
  virtual void SetWaitTimeout(long seconds, long microseconds);
  virtual int WaitForIncomingData(bool* available) = 0;
  // The header of a frame at cursor, as the link lays it out: length, class id, the send
  // counter, reference.
  virtual void WriteHeader(std::uint8_t* cursor, std::uint32_t length, std::uint16_t classId,
                           std::uint16_t reference) = 0;
  virtual void ReadHeader(std::uint32_t* length, std::uint16_t* classId, std::uint16_t* sequence,
                          std::uint16_t* reference, const std::uint8_t* cursor) = 0;

  virtual winsock::SOCKET GetSocketHandle() const = 0;
  virtual void CloseSocket() = 0;
  virtual int Send_interfaceFunction(const std::uint8_t* bytes, std::uint32_t count,
                                     std::uint32_t* sent) = 0;
  virtual int Receive_interfaceFunction(std::uint8_t* buffer, std::uint32_t room,
                                        std::uint32_t* received) = 0;

  // Waits in poll up to timeoutMs for the socket to be readable (or writable).
  bool WaitReady(bool write, std::uint32_t timeoutMs);
  // No socket, a closed one, or one whose last error says the connection is lost.
  bool IsClosed() const;

  std::uint32_t GetSendSize() const { return m_sendSize; }
  std::uint32_t GetReceiveSize() const { return m_receiveSize; }
  long GetWaitSeconds() const { return m_waitSeconds; }
  long GetWaitMicroseconds() const { return m_waitMicroseconds; }
  const std::string& GetPeerName() const { return m_peerName; }
  void SetPeerName(const char* name) { m_peerName = name ? name : "Undefined"; }
  int GetPeerPort() const { return m_peerPort; }
  void SetPeerPort(int port) { m_peerPort = port; }
  bool IsNonBlocking() const { return m_nonBlocking; }
  bool IsMinimumLatency() const { return m_minimumLatency; }
  std::uint32_t GetReceiveTimeoutMs() const { return m_receiveTimeoutMs; }
  std::uint32_t GetSendTimeoutMs() const { return m_sendTimeoutMs; }

 protected:
  virtual KSocket* Socket() const = 0;

  // The next value of the send counter: it runs 2, 3, ..., 65535, 1, 2, ...; 0 never comes.
  std::uint16_t NextSequence();
  // Hands count bytes to the raw send until all went out. A socket that refuses data is waited
  // for in poll, at most the send time-out since watch started: then it is closed (2118). A
  // failure after part of the bytes went out closes it too (2103 added); a send of nothing is
  // 2104.
  int SendPart(const std::uint8_t* bytes, std::uint32_t count, KStopwatch& watch);
  // Reads at most want bytes behind the unread ones. With nothing unread a socket that has no
  // data sets *nothingPending; with a frame started it is waited for in poll, at most the
  // receive time-out since watch started, then closed (2115). A blocking object first waits
  // for incoming data (2105 added on failure, 2000 when none came). Other failures close the
  // socket (2105 added); a receive of nothing means the peer closed (2111).
  int Fill(std::uint32_t want, KStopwatch& watch, bool* nothingPending);
  // Consumes a frame; moves the unread bytes to the start of the buffer when less than a window
  // is left behind them.
  void SkipFrame(std::uint32_t length);
  void Compact();
  // What is left of limitMs since watch started.
  static std::uint32_t Remaining(std::uint32_t limitMs, const KStopwatch& watch);

  std::unique_ptr<std::uint8_t[]> m_sendBuffer;
  std::unique_ptr<std::uint8_t[]> m_receiveBuffer;
  std::uint32_t m_sendSize;
  std::uint32_t m_receiveBufferSize;
  std::uint32_t m_receiveSize;
  std::uint32_t m_read = 0;  // receive buffer: bytes [m_read, m_write) are unconsumed
  std::uint32_t m_write = 0;
  std::uint16_t m_sequence = 1;
  long m_waitSeconds = 0;
  long m_waitMicroseconds = 0;
  std::string m_peerName;
  int m_peerPort;
  bool m_nonBlocking;
  bool m_minimumLatency;
  std::uint32_t m_receiveTimeoutMs;
  std::uint32_t m_sendTimeoutMs;
};
