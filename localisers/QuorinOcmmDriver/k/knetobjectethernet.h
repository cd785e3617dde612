// The framing of the optical-CMM link over a K network object (framework/k): each message is one
// frame, an 8-byte header and the message's body. The header, four little-endian u16:
//
//   offset 0  total length  8 + body length
//   offset 2  class id      the message's registered class (a kind of KMessage)
//   offset 4  sequence      the sending object's counter: 2, 3, ..., 65535, 1, ...; never 0
//   offset 6  reference     the sequence of the message answered, 0 for none
//
// On TCP frames follow each other in the byte stream; on UDP each datagram is one frame. Frames
// are built in place in the send buffer and decoded in place from the receive buffer (five
// receive windows long); the receive window bounds the longest frame received, the send buffer
// the longest sent. KNetObjectEthernetTCP and KNetObjectEthernetUDP add the sockets.
#pragma once

#include <cstdint>

#include "framework/k/knetobject.h"
#include "framework/k/knetobjecttcp.h"
#include "framework/k/knetobjectudp.h"
#include "localisers/QuorinOcmmDriver/k/kmessage.h"

class KNetObjectEthernet : public KNetObject {
 public:
  static constexpr std::uint32_t kHeaderSize = 8;
  static constexpr std::uint32_t kMaxFrame = 65535;

  KNetObjectEthernet(std::uint32_t sendSize, std::uint32_t receiveSize, const char* peerName,
                     int peerPort, bool nonBlocking, bool minimumLatency, long waitSeconds,
                     long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                     std::uint32_t sendTimeoutMs);

  // Frames and sends one message, which stays the caller's; the message takes the frame's
  // sequence. A frame over 65535 bytes is 2114, over the send buffer 2102, both before anything
  // is sent or counted; a failed body encoding appends 2103. A socket that refuses data is
  // waited for in poll, at most the send time-out: then it is closed (2118). Another send
  // failure appends 2103 (closing the socket when part of the frame went out); a send of nothing
  // is 2104.
  int Send(KMessage& message);
  // The next message: 0 with *message unchanged when no frame is pending, 0 with the message
  // when a whole frame was there or came, or an error. When *message is of the frame's class it
  // is filled; otherwise a new message of that class is made and stored there, and the caller
  // owns it (and still the one it gave). A started frame must complete within the receive
  // time-out of the call, waited for in poll (2115, socket closed). A frame whose class is no
  // registered message is dropped (2100); one whose body does not decode within the frame
  // (2105 appended) or does not fill it exactly (2107) is dropped too, the next frame reads
  // on. A header length below 8 or above the receive window cannot be trusted: what is buffered
  // is dropped and the socket closed (2107). The peer closing is 2111 and other receive failures
  // append 2105, both closing the socket.
  int Receive(KMessage** message);

  void WriteHeader(std::uint8_t* cursor, std::uint32_t length, std::uint16_t classId,
                   std::uint16_t reference) override;
  void ReadHeader(std::uint32_t* length, std::uint16_t* classId, std::uint16_t* sequence,
                  std::uint16_t* reference, const std::uint8_t* cursor) override;

 private:
  int DecodeFrame(KMessage** message, std::uint32_t length, std::uint16_t classId,
                  std::uint16_t sequence, std::uint16_t reference);
};

// The command and data connections: a TCP client connection (2201 appended when it cannot be
// opened).
using KNetObjectEthernetTCP = KNetObjectTCP<KNetObjectEthernet, 2201>;
// Discovery and the router helper service: datagrams to the peer (remainder time-out 2000 ms,
// flow-control time-out 1000 ms).
using KNetObjectEthernetUDP = KNetObjectUDP<KNetObjectEthernet>;
