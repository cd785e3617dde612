// Framing of messages over a socket.
#include "scanserver/KeskDscanner/link/knetobject.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/core/klogger.h"
#include "framework/k/ksocket.h"
#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

constexpr int kSocketWouldBlock = KSocket::kWouldBlock;

// Events are dropped when there is no logger.
void Event(int event, int value, int methodId, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(event, value, 0, 2100, methodId, object);
  }
}

}  // namespace

void KNetObjectEthernet::WriteHeader(std::uint8_t* cursor, std::uint32_t length,
                                     std::uint16_t classId, std::uint16_t reference) {
  kframe::WriteHeader(cursor, kframe::Header{length, classId, m_sequence, reference});
}

// Does not know how much is buffered: the caller must already hold a full header at the cursor.
void KNetObjectEthernet::ReadHeader(std::uint32_t* length, std::uint16_t* classId,
                                    std::uint16_t* sequence, std::uint16_t* reference,
                                    const std::uint8_t* cursor) {
  kframe::Header h;
  kframe::ReadHeader(cursor, kframe::kHeaderSize, &h);
  *length = h.length;
  *classId = h.classId;
  *sequence = h.sequence;
  *reference = h.reference;
}

KNetObjectEthernet::KNetObjectEthernet(std::uint32_t sendSize, std::uint32_t receiveSize,
                                       const char* peerName, int peerPort, bool nonBlocking,
                                       bool minimumLatency, long waitSeconds,
                                       long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                                       std::uint32_t sendTimeoutMs)
    : KNetObject(sendSize, receiveSize, 2, peerName, peerPort, nonBlocking, minimumLatency,
                 waitSeconds, waitMicroseconds, receiveTimeoutMs, sendTimeoutMs) {}

KNetObjectEthernet::~KNetObjectEthernet() = default;

int KNetObjectEthernet::Update(KAnyObject*) { return K_ROOT_ERROR(1, this); }

// Encodes header and body into the send buffer, then sends them, followed by the external data if
// the encoded part falls short of the declared length.
int KNetObjectEthernet::Send(KMessage& message, const std::uint8_t* externalData) {
  Event(kTimingPoint, message.GetClassId(), 2101, this);
  // Summed in 64 bits, so a body length near the u32 limit cannot wrap to a small total and pass
  // the tests below.
  std::uint64_t total = std::uint64_t{message.GetBodyLength()} + kframe::kHeaderSize;
  if (total > INT32_MAX) return K_ROOT_ERROR(2114, this);
  // With external data the total may exceed the buffer, since only the encoded part has to fit.
  if (!externalData && total > m_sendSize) return K_ROOT_ERROR(2102, this);
  // Advanced after the size tests, so a message refused there uses up no number. WriteHeader takes
  // the new value from the member.
  m_sequence = kframe::NextSequence(m_sequence);
  message.SetSequenceNumber(m_sequence);
  std::uint8_t* buffer = m_sendBuffer.get();
  WriteHeader(buffer, static_cast<std::uint32_t>(total), message.GetClassId(),
              message.GetReference());
  KWriteCursor cursor(buffer + kframe::kHeaderSize, buffer + m_sendSize);
  if (message.Encode(cursor) != 0) return K_CASCADE_ERROR(2103, this);
  std::uint64_t written = cursor.Position() - buffer;
  // The header already carries the total, so any other number of bytes would put the receiver out
  // of step. Without external data the two must be equal.
  bool fits = !cursor.Overflow() && written == total;
  bool split = externalData && written < total;
  if (!fits && !split) return K_ROOT_ERROR(2119, this);
  KStopwatch watch;
  int result = SendPart(buffer, static_cast<std::uint32_t>(written), watch);
  // The second part runs on the same stopwatch as the first.
  if (result == 0 && split) {
    result = SendPart(externalData, static_cast<std::uint32_t>(total - written), watch);
  }
  return result;
}

// Reads until one frame is complete, or until a message can take its block directly. A result of 0
// with a null message means that nothing was pending. The message returned still belongs to the
// table, and the next frame of its class overwrites it.
int KNetObjectEthernet::Receive(KMessage** message, const KMessageReceiveTable& table) {
  *message = nullptr;
  KStopwatch watch;
  const std::uint32_t directPrefix = table.GetDirectPrefixLength();
  for (;;) {
    std::uint32_t buffered = m_write - m_read;
    // The difference is unsigned, so a read position beyond the write position also shows up here,
    // as a huge value.
    if (buffered > m_receiveSize) {
      CloseSocket();
      return K_ROOT_ERROR(2117, this);
    }
    // What the next read may ask for: while a frame whose class may take its block directly
    // could be starting, only up to its header and prefix.
    std::uint32_t want = m_receiveSize - buffered;
    if (buffered >= kframe::kHeaderSize) {
      kframe::Header header;
      ReadHeader(&header.length, &header.classId, &header.sequence, &header.reference,
                 m_receiveBuffer.get() + m_read);
      // Also bounds frames that are taken directly: their total length may not exceed the receive
      // buffer either.
      if (header.length < kframe::kHeaderSize || header.length > m_receiveSize) {
        // Once the length is in doubt the stream is out of step: what is buffered is dropped.
        CloseSocket();
        m_read = m_write = 0;
        return K_ROOT_ERROR(2107, this);
      }
      // A complete frame takes the buffered way even if its class could decode directly, as
      // nothing is left to read from the socket.
      if (buffered >= header.length) return DecodeFrame(message, table, header);
      // Lookup reports no error; an unexpected class is reported by DecodeFrame once its frame is
      // complete.
      KMessage* direct = directPrefix ? table.Lookup(header.classId) : nullptr;
      if (direct && direct->GetDirectPrefixLength() &&
          KAnyObject::IsKindOf(header.classId, KMessage::s_classInfo.id)) {
        std::uint32_t prefixEnd = kframe::kHeaderSize + direct->GetDirectPrefixLength();
        if (buffered >= prefixEnd) return DecodeDirect(message, direct, header, watch);
        // Holding the read back here leaves the block in the socket, so that it can go to its
        // destination without passing through this buffer. With a prefix of 4 and just the header
        // buffered, 4 bytes are asked for.
        want = prefixEnd - buffered;
      }
    } else if (directPrefix) {
      want = kframe::kHeaderSize + directPrefix - buffered;
    }
    bool nothingPending = false;
    if (int result = Fill(want, watch, &nothingPending)) return result;
    if (nothingPending) return 0;
  }
}

int KNetObjectEthernet::DecodeFrame(KMessage** out, const KMessageReceiveTable& table,
                                    const kframe::Header& header) {
  Event(kTimingPoint, header.classId, 2102, this);
  // The class id field counts as a signed 16-bit value: ids from 32768 up are no class.
  int classId = static_cast<std::int16_t>(header.classId);
  if (!KAnyObject::IsKindOf(classId, KMessage::s_classInfo.id)) {
    // The length is still good, so dropping this one frame leaves the next at the read position.
    SkipFrame(header.length);
    return K_ROOT_ERROR(2100, this);
  }
  KMessage* message = table.Find(classId);
  if (!message) return K_CASCADE_ERROR(2105, this);  // the frame stays for the next call
  message->SetSequenceNumber(header.sequence);
  message->SetReference(header.reference);
  const std::uint8_t* body = m_receiveBuffer.get() + m_read + kframe::kHeaderSize;
  // The cursor ends with this frame, so a decoder cannot run into the one behind it.
  KReadCursor cursor(body, body + (header.length - kframe::kHeaderSize));
  int result = message->Decode(cursor);
  // Skipped before the result is looked at, so a failed decode does not leave the frame to be
  // decoded again.
  SkipFrame(header.length);
  if (result == kBadlyEncodedBody) return K_ROOT_ERROR(2107, this);
  if (result != 0) return K_CASCADE_ERROR(2105, this);
  // Catches bytes the decoder left over: a u16 scalar reply has a body of 4 + 2 = 6 bytes, so one
  // of 8 is refused although it decoded.
  if (std::uint64_t{message->GetBodyLength()} + kframe::kHeaderSize != header.length) {
    return K_ROOT_ERROR(2107, this);
  }
  *out = message;
  return 0;
}

// Moves the part of the block already buffered, then reads the rest from the socket into the
// destination. From then on a failure closes the socket, because part of the frame is already
// consumed.
int KNetObjectEthernet::DecodeDirect(KMessage** out, KMessage* message,
                                     const kframe::Header& header, KStopwatch& watch) {
  Event(kTimingPoint, header.classId, 2102, this);
  message->SetSequenceNumber(header.sequence);
  message->SetReference(header.reference);
  const std::uint8_t* prefix = m_receiveBuffer.get() + m_read + kframe::kHeaderSize;
  std::uint32_t prefixLength = message->GetDirectPrefixLength();
  KReadCursor cursor(prefix, prefix + prefixLength);
  std::uint8_t* destination = nullptr;
  std::uint32_t blockLength = 0;
  int result = message->BeginDirectDecode(cursor, header.length - kframe::kHeaderSize,
                                          &destination, &blockLength);
  if (result != 0) {
    // The rest of the frame has not been read: the stream cannot be kept in step.
    CloseSocket();
    return result == kBadlyEncodedBody ? K_ROOT_ERROR(2107, this) : K_CASCADE_ERROR(2105, this);
  }
  // Block bytes that came along with the prefix. If 24 of 1000 are here, the loop below reads the
  // other 976. Receive hands over incomplete frames only, so this is less than the rest of the
  // frame.
  std::uint32_t have = m_write - m_read - kframe::kHeaderSize - prefixLength;
  std::memcpy(destination, prefix + prefixLength, have);
  // Must follow the copy, whose source is this buffer. What was buffered belonged to this frame,
  // so nothing of a next one is lost.
  m_read = m_write = 0;
  std::uint32_t done = have;
  while (done < blockLength) {
    std::uint32_t received = 0;
    int r = Receive_interfaceFunction(destination + done, blockLength - done, &received);
    if (r == kSocketWouldBlock && m_nonBlocking) {
      std::uint32_t left = Remaining(m_receiveTimeoutMs, watch);
      // A wait that ends early with time left just leads to another read; the time-out counts from
      // the start of Receive, not from the last bytes.
      if (left == 0 || (!WaitReady(false, left) && Remaining(m_receiveTimeoutMs, watch) == 0)) {
        CloseSocket();
        return K_ROOT_ERROR(2115, this);
      }
      continue;
    }
    if (r != 0) {
      CloseSocket();
      return K_CASCADE_ERROR(2105, this);
    }
    // A read of 0 bytes without an error means the peer has closed the connection; going on would
    // loop without progress.
    if (received == 0) {
      CloseSocket();
      return K_ROOT_ERROR(2111, this);
    }
    done += received;
  }
  // Reached only with the whole block in place, so the message is not told of a partial one.
  message->FinishDirectDecode();
  *out = message;
  return 0;
}
