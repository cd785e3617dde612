// Framing of messages over a network object.
#include "localisers/QuorinOcmmDriver/k/knetobjectethernet.h"

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kmessage.h"

namespace {

// Length of the receive buffer in receive windows, handed to the base constructor; several whole
// frames can lie in it at once.
constexpr std::uint32_t kReceiveWindows = 5;
constexpr int kHighestClassId = 14999;

// Records a timing point for one framing step under the message's class id; without a logger it
// does nothing.
void FramingEvent(int classId, int methodId, const void* object) {
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RecordEvent(kTimingPoint, classId, 0, 2100, methodId, object);
  }
}

}  // namespace

KNetObjectEthernet::KNetObjectEthernet(std::uint32_t sendSize, std::uint32_t receiveSize,
                                       const char* peerName, int peerPort, bool nonBlocking,
                                       bool minimumLatency, long waitSeconds,
                                       long waitMicroseconds, std::uint32_t receiveTimeoutMs,
                                       std::uint32_t sendTimeoutMs)
    : KNetObject(sendSize, receiveSize, kReceiveWindows, peerName, peerPort, nonBlocking,
                 minimumLatency, waitSeconds, waitMicroseconds, receiveTimeoutMs, sendTimeoutMs) {}

// The caller must have taken the new sequence already, since the header carries m_sequence as it
// stands. The length is cut to 16 bits here, so the limit of 65535 has to be checked before the
// call, as Send does. A total of 13 goes out as the bytes 13, 0.
void KNetObjectEthernet::WriteHeader(std::uint8_t* cursor, std::uint32_t length,
                                     std::uint16_t classId, std::uint16_t reference) {
  KEncodeCursor header(cursor, cursor + kHeaderSize);
  header.PutU16(static_cast<std::uint16_t>(length));
  header.PutU16(classId);
  header.PutU16(m_sequence);
  header.PutU16(reference);
}

// The cursor must have 8 readable bytes behind it: the reads are not checked here, and Receive
// calls this only once that many are unread.
void KNetObjectEthernet::ReadHeader(std::uint32_t* length, std::uint16_t* classId,
                                    std::uint16_t* sequence, std::uint16_t* reference,
                                    const std::uint8_t* cursor) {
  KDecodeCursor header(cursor, cursor + kHeaderSize);
  std::uint16_t total = 0;
  header.GetU16(&total);
  header.GetU16(classId);
  header.GetU16(sequence);
  header.GetU16(reference);
  *length = total;
}

int KNetObjectEthernet::Send(KMessage& message) {
  FramingEvent(message.GetClassId(), 2101, this);
  // The sum is taken in 64 bits because in 32 bits a body length of 4294967295 plus 8 would wrap
  // to 7 and pass both limits below.
  const std::uint64_t total = std::uint64_t{message.GetBodyLength()} + kHeaderSize;
  if (total > kMaxFrame) return K_ROOT_ERROR(2114, this);
  if (total > m_sendSize) return K_ROOT_ERROR(2102, this);
  // This has to come before WriteHeader, which reads m_sequence. Messages refused above use up no
  // number.
  message.SetSequence(NextSequence());
  std::uint8_t* frame = m_sendBuffer.get();
  WriteHeader(frame, static_cast<std::uint32_t>(total),
              static_cast<std::uint16_t>(message.GetClassId()), message.GetReference());
  KEncodeCursor body(frame + kHeaderSize, frame + total);
  // A body shorter than GetBodyLength announced would leave bytes of an earlier frame in the send
  // buffer to go out as content, so leftover room counts as a failure too.
  if (message.EncodeBody(body) != 0 || body.Remaining() != 0) {
    return K_CASCADE_ERROR(2103, this);
  }
  KStopwatch watch;
  return SendPart(frame, static_cast<std::uint32_t>(total), watch);
}

int KNetObjectEthernet::Receive(KMessage** message) {
  KStopwatch watch;
  for (;;) {
    // Buffered bytes are looked at before the socket is read, so a frame that came along with an
    // earlier one is delivered without another read.
    const std::uint32_t unread = m_write - m_read;
    // Keeps the unsigned difference passed to Fill below from wrapping to a huge count.
    if (unread > m_receiveSize) {
      CloseSocket();
      return K_ROOT_ERROR(2117, this);
    }
    if (unread >= kHeaderSize) {
      std::uint32_t length = 0;
      std::uint16_t classId = 0, sequence = 0, reference = 0;
      ReadHeader(&length, &classId, &sequence, &reference, m_receiveBuffer.get() + m_read);
      // A length of exactly 8 is a frame with an empty body. A smaller one would make the body
      // length in DecodeFrame wrap, and one above the window could never be completed.
      if (length < kHeaderSize || length > m_receiveSize) {
        // Once a length is in doubt the stream is out of step: nothing buffered can be trusted.
        CloseSocket();
        m_read = m_write = 0;
        return K_ROOT_ERROR(2107, this);
      }
      // Bytes past this frame stay buffered for the next call. An incomplete frame is not consumed
      // either: its header is simply read again on the next pass.
      if (unread >= length) return DecodeFrame(message, length, classId, sequence, reference);
    }
    bool nothingPending = false;
    if (const int result = Fill(m_receiveSize - unread, watch, &nothingPending)) return result;
    if (nothingPending) return 0;
  }
}

// Works on the frame at m_read, which must be complete. Each way out skips the frame exactly once,
// so the next call starts at the following header whatever happened here.
int KNetObjectEthernet::DecodeFrame(KMessage** message, std::uint32_t length,
                                    std::uint16_t classId, std::uint16_t sequence,
                                    std::uint16_t reference) {
  FramingEvent(classId, 2102, this);
  // The class id counts as a signed 16-bit value: ids from 32768 up are negative.
  const auto id = static_cast<std::int16_t>(classId);
  // The range is tested before the class lookup; an id of 40000, for instance, has become -25536
  // and stops at the first test.
  if (id < 0 || id > kHighestClassId || !KAnyObject::IsKindOf(id, kClassKMessage)) {
    SkipFrame(length);
    return K_ROOT_ERROR(2100, this);
  }
  // Only an object of exactly this class is refilled; one of a derived class has another id and is
  // left alone.
  KMessage* target = *message && (*message)->GetClassId() == id ? *message : nullptr;
  KMessage* created = nullptr;
  if (!target) {
    KAnyObject* object = KAnyObject::CreateObject(id);
    created = dynamic_cast<KMessage*>(object);
    if (!created) {
      delete object;
      SkipFrame(length);
      return K_ROOT_ERROR(2106, this);
    }
    target = created;
  }
  target->SetSequence(sequence);
  target->SetReference(reference);
  const std::uint8_t* body = m_receiveBuffer.get() + m_read + kHeaderSize;
  // The cursor ends with this frame, so a body cannot read on into the next one.
  KDecodeCursor cursor(body, body + (length - kHeaderSize));
  const int decoded = target->DecodeBody(cursor);
  // The skip waits until decoding is done because the body is read in place from the receive
  // buffer, and comes before the result is tested so that a bad body costs only its own frame.
  SkipFrame(length);
  if (decoded != 0) {
    // created is null when the caller's own object was being filled, so that object is never
    // deleted here.
    delete created;
    return K_CASCADE_ERROR(2105, this);
  }
  // Compares the length the decoded content would encode to with the one received. The text "abc"
  // makes a body of 5 and a frame of 13; the same text in a frame of 15 leaves two bytes over and
  // is refused.
  if (std::uint64_t{target->GetBodyLength()} + kHeaderSize != length) {
    delete created;
    return K_ROOT_ERROR(2107, this);
  }
  *message = target;
  return 0;
}
