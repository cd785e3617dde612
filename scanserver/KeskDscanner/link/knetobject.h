// The framed message transports of the link. KNetObject (framework/k) holds the send buffer, in
// which each frame is built in place, and the receive buffer (twice the receive size), from which
// frames are decoded in place into the caller's pre-built messages. KNetObjectEthernet frames
// messages over a socket with the link's header: see Send and Receive. Nothing is allocated per
// frame.
#pragma once

#include <cstdint>

#include "framework/k/knetobject.h"
#include "scanserver/KeskDscanner/link/kframe.h"
#include "scanserver/KeskDscanner/link/kmessage.h"
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"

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
  virtual int Send(KMessage& message, const std::uint8_t* externalData);
  // One message: 0 with none when no complete frame is pending (non-blocking mode), 0 with
  // the table's instance of the frame's class after decoding the frame into it, or an error.
  // A started frame must complete within the receive time-out, counted from the call's start;
  // the wait blocks in poll. A length field below 10 or above the receive size cannot be
  // trusted: the socket is closed (2107). A frame whose class takes its block straight from the
  // socket is read into the block's destination once its header and prefix are in.
  virtual int Receive(KMessage** message, const KMessageReceiveTable& table);
  virtual int Update(KAnyObject* notifier);
  // The header of a frame at cursor: length, class id, the sequence counter, reference.
  void WriteHeader(std::uint8_t* cursor, std::uint32_t length, std::uint16_t classId,
                   std::uint16_t reference) override;
  void ReadHeader(std::uint32_t* length, std::uint16_t* classId, std::uint16_t* sequence,
                  std::uint16_t* reference, const std::uint8_t* cursor) override;

 private:
  int DecodeFrame(KMessage** out, const KMessageReceiveTable& table,
                  const kframe::Header& header);
  int DecodeDirect(KMessage** out, KMessage* message, const kframe::Header& header,
                   KStopwatch& watch);
};
