// The framed message transports of the link. KNetObject holds the send buffer, in which each
// frame is built in place, and the receive buffer (twice the receive size), from which frames
// are decoded in place into the caller's pre-built messages. KNetObjectEthernet frames
// messages over a socket: see Send and Receive. Nothing is allocated per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/winsock/winsock2.h"
#include "scanserver/KeskDscanner/link/kframe.h"
#include "scanserver/KeskDscanner/link/kmessage.h"
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"
#include "scanserver/KeskDscanner/link/kstopwatch.h"

class KSocket;

class KNetObject {
 public:
  KNetObject(std::uint32_t sendSize, std::uint32_t receiveSize, long waitSeconds,
             long waitMicroseconds);
  virtual ~KNetObject();
  KNetObject(const KNetObject&) = delete;
  KNetObject& operator=(const KNetObject&) = delete;

  virtual bool IsOpen() const = 0;
  virtual int Send(KMessage& message, const std::uint8_t* externalData) = 0;
  virtual int Receive(KMessage** message, const KMessageReceiveTable& table) = 0;
  virtual int Update(KAnyObject* notifier) = 0;
  // Stores the wait time-out, carrying whole seconds out of the microseconds.
  virtual void SetWaitTimeout(long seconds, long microseconds);
  virtual int WaitForIncomingData(bool* available) = 0;
  // The header of a frame at cursor: length, class id, the sequence counter, reference.
  virtual void WriteHeader(std::uint8_t* cursor, std::uint32_t length, std::uint16_t classId,
                           std::uint16_t reference);
  virtual void ReadHeader(std::uint32_t* length, std::uint16_t* classId, std::uint16_t* sequence,
                          std::uint16_t* reference, const std::uint8_t* cursor);

  std::uint32_t GetSendSize() const { return m_sendSize; }
  std::uint32_t GetReceiveSize() const { return m_receiveSize; }
  long GetWaitSeconds() const { return m_waitSeconds; }
  long GetWaitMicroseconds() const { return m_waitMicroseconds; }

 protected:
  std::unique_ptr<std::uint8_t[]> m_sendBuffer;
  std::unique_ptr<std::uint8_t[]> m_receiveBuffer;
  std::uint32_t m_sendSize;
  std::uint32_t m_receiveBufferSize;
  std::uint32_t m_receiveSize;
  std::uint32_t m_read = 0;   // receive buffer: bytes [m_read, m_write) are unconsumed
  std::uint32_t m_write = 0;
  std::uint16_t m_sequence = 1;
  long m_waitSeconds = 0;
  long m_waitMicroseconds = 0;
};

class KNetObjectEthernet : public KNetObject {
 public:
  KNetObjectEthernet(std::uint32_t sendSize, std::uint32_t receiveSize, const char* peerName,
                     int peerPort, bool nonBlocking, bool minimumLatency, long waitSeconds,
                     long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                     std::uint32_t sendTimeoutMs);
  ~KNetObjectEthernet() override;

  // Frames the message: takes the next sequence number into it, writes the header and has it
  // encode its body behind it in the send buffer (bounded: an encoder never writes beyond it),
  // then sends the frame, waiting in poll while the socket refuses data, at most the send
  // time-out. External data, when given, follows the part of the frame in the buffer.
  int Send(KMessage& message, const std::uint8_t* externalData) override;
  // One message: 0 with none when no complete frame is pending (non-blocking mode), 0 with
  // the table's instance of the frame's class after decoding the frame into it, or an error.
  // A started frame must complete within the receive time-out, counted from the call's start;
  // the wait blocks in poll. A length field below 10 or above the receive size cannot be
  // trusted: the socket is closed (2107). A frame whose class takes its block straight from the
  // socket is read into the block's destination once its header and prefix are in.
  int Receive(KMessage** message, const KMessageReceiveTable& table) override;
  int Update(KAnyObject* notifier) override;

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

  const std::string& GetPeerName() const { return m_peerName; }
  void SetPeerName(const char* name) { m_peerName = name ? name : "Undefined"; }
  void SetPeerPort(int port) { m_peerPort = port; }
  bool IsNonBlocking() const { return m_nonBlocking; }

 protected:
  virtual KSocket* Socket() const = 0;

  std::string m_peerName;
  int m_peerPort;
  bool m_nonBlocking;
  bool m_minimumLatency;
  std::uint32_t m_receiveTimeoutMs;
  std::uint32_t m_sendTimeoutMs;

 private:
  int SendPart(const std::uint8_t* bytes, std::uint32_t count, KStopwatch& watch);
  // Reads more bytes into the receive buffer (at most `want`); 0, or the error after which
  // the call ends.
  int Fill(std::uint32_t want, KStopwatch& watch, bool* nothingPending);
  int DecodeFrame(KMessage** out, const KMessageReceiveTable& table,
                  const kframe::Header& header);
  int DecodeDirect(KMessage** out, KMessage* message, const kframe::Header& header,
                   KStopwatch& watch);
  void SkipFrame(std::uint32_t length);
  void Compact();
};
