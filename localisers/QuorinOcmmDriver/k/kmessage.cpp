// The message base, the primitive messages and their bodies.
#include "localisers/QuorinOcmmDriver/k/kmessage.h"

#include <algorithm>

#include "framework/k/kerrors.h"

// Registers the basic message classes and codes their bodies. KMessage itself refuses both coding
// and dispatch with an error; the other classes move their value through a bounded cursor and
// return 0 or a recorded error code. A string carries its own count, while a run of bytes has none
// and takes whatever is left in the cursor.
K_REGISTER_CLASS(KMessage, KAnyObject, kClassKMessage);
K_REGISTER_CLASS(KMessageEmpty, KMessage, kClassKMessageEmpty);
K_REGISTER_CLASS(KMessageAcknowledgement, KMessageEmpty, kClassKMessageAcknowledgement);
K_REGISTER_CLASS(KMessageByte, KMessage, kClassKMessageByte);
K_REGISTER_CLASS(KMessageUnsignedShort, KMessage, kClassKMessageUnsignedShort);
K_REGISTER_CLASS(KMessageUnsignedLong, KMessage, kClassKMessageUnsignedLong);
K_REGISTER_CLASS(KMessageString, KMessage, kClassKMessageString);
K_REGISTER_CLASS(KMessageNBytes, KMessage, kClassKMessageNBytes);

namespace {

constexpr int kNoBody = 1;
constexpr int kBadlyEncoded = 2107;
constexpr int kTooLong = 2114;

// A dispatch that the message does not take part in: a new tree, no flow event.
int NotForThisComponent(int code) {
  KErrorHandler::GetForCurrentThread()->SetRootError(code,
                                                     KErrorMap::GetInstance().GetErrorText(code));
  return code;
}

}  // namespace

int KMessage::EncodeBody(KEncodeCursor&) const { return K_ROOT_ERROR(kNoBody, this); }
int KMessage::DecodeBody(KDecodeCursor&) { return K_ROOT_ERROR(kNoBody, this); }
// The cursors answer only true or false, so too little room and too little input both end in this
// code.
int KMessage::BadBody() const { return K_ROOT_ERROR(kBadlyEncoded, this); }

// Each component type has its own code, so the error tells which dispatch was refused.
int KMessage::GenerateEvent(OrbisTCPConnectionClient*) { return NotForThisComponent(15040); }
int KMessage::GenerateEvent(MorrowHelperProxy*) { return NotForThisComponent(15026); }
int KMessage::ReactToEvent(OrbisTCPConnectionClient*) { return NotForThisComponent(15041); }
int KMessage::ReactToEvent(MorrowHelperProxy*) { return NotForThisComponent(15027); }
int KMessage::ReactToEvent(KDoubleConnectionConnector*) { return NotForThisComponent(15065); }

// An empty body is a success, unlike the base class's refusal; bytes still in the cursor are not
// looked at.
int KMessageEmpty::EncodeBody(KEncodeCursor&) const { return 0; }
int KMessageEmpty::DecodeBody(KDecodeCursor&) { return 0; }

int KMessageByte::EncodeBody(KEncodeCursor& cursor) const {
  return cursor.PutU8(m_value) ? 0 : BadBody();
}
int KMessageByte::DecodeBody(KDecodeCursor& cursor) {
  return cursor.GetU8(&m_value) ? 0 : BadBody();
}

int KMessageUnsignedShort::EncodeBody(KEncodeCursor& cursor) const {
  return cursor.PutU16(m_value) ? 0 : BadBody();
}
int KMessageUnsignedShort::DecodeBody(KDecodeCursor& cursor) {
  return cursor.GetU16(&m_value) ? 0 : BadBody();
}

int KMessageUnsignedLong::EncodeBody(KEncodeCursor& cursor) const {
  return cursor.PutU32(m_value) ? 0 : BadBody();
}
int KMessageUnsignedLong::DecodeBody(KDecodeCursor& cursor) {
  return cursor.GetU32(&m_value) ? 0 : BadBody();
}

int KMessageString::EncodeBody(KEncodeCursor& cursor) const {
  // The count travels in 16 bits: 65535 still fits, while 65536 would be written as 0.
  if (m_text.size() > 0xFFFF) return K_ROOT_ERROR(kTooLong, this);
  // Checks count and text together, so that a count is never written without its text; "abc" needs
  // 5 bytes. After this neither write can fail, which is why their results are dropped.
  if (cursor.Remaining() < m_text.size() + 2) return BadBody();
  cursor.PutU16(static_cast<std::uint16_t>(m_text.size()));
  cursor.PutBytes(m_text.data(), m_text.size());
  return 0;
}

int KMessageString::DecodeBody(KDecodeCursor& cursor) {
  // The count is checked against what the frame holds before anything is taken.
  KDecodeCursor probe = cursor;
  std::uint16_t count = 0;
  if (!probe.GetU16(&count) || probe.Remaining() < count) return BadBody();
  m_text.assign(reinterpret_cast<const char*>(probe.Position()), count);
  probe.Skip(count);
  // Only now does the caller's cursor move; a failure above leaves both it and m_text unchanged.
  cursor = probe;
  return 0;
}

void KMessageNBytes::SetBytes(std::uint32_t position, std::uint32_t count,
                              const std::uint8_t* source) {
  // Without this the unsigned subtraction below would wrap round to a huge room.
  if (position >= kMaxLength) return;
  count = std::min(count, kMaxLength - position);
  // Grows but never shrinks: with 2 bytes held, 3 bytes written at position 4 make 7, and bytes 2
  // and 3 are zero.
  if (m_bytes.size() < position + count) m_bytes.resize(position + count);
  std::copy(source, source + count, m_bytes.begin() + position);
}

// Returns the given position even when SetBytes ignored it as out of range.
std::uint32_t KMessageNBytes::SetByte(std::uint32_t position, std::uint8_t value) {
  SetBytes(position, 1, &value);
  return position;
}

int KMessageNBytes::EncodeBody(KEncodeCursor& cursor) const {
  return cursor.PutBytes(m_bytes.data(), m_bytes.size()) ? 0 : BadBody();
}

int KMessageNBytes::DecodeBody(KDecodeCursor& cursor) {
  // The whole remainder becomes the body, so nothing can follow it in the same cursor.
  if (cursor.Remaining() > kMaxLength) return BadBody();
  m_bytes.resize(cursor.Remaining());
  cursor.GetBytes(m_bytes.data(), m_bytes.size());
  return 0;
}
