// The message base and the generic payload classes.
#include "scanserver/KeskDscanner/link/kmessage.h"

#include "scanserver/KeskDscanner/link/kerrors.h"

namespace {

// The GenerateEvent defaults below end in these two helpers, so a message dispatched to a party it
// has no override for fails with a code instead of being dropped silently.
int InvalidIssuer(const void* object) { return K_ROOT_ERROR(15064, object); }
int InvalidRecipient(const void* object) { return K_ROOT_ERROR(15065, object); }

}  // namespace

// A class that is sent must override Encode and one that is received must override Decode, or the
// exchange fails with 1.
int KMessage::Encode(KWriteCursor&) const { return K_ROOT_ERROR(1, this); }
int KMessage::Decode(KReadCursor&) { return K_ROOT_ERROR(1, this); }

int KMessage::GenerateEvent(KEventIssuer<1>*) { return InvalidIssuer(this); }
int KMessage::GenerateEvent(KEventIssuer<2>*) { return InvalidIssuer(this); }
int KMessage::GenerateEvent(KEventIssuer<3>*) { return InvalidIssuer(this); }
int KMessage::GenerateEvent(KEventIssuer<4>*) { return InvalidIssuer(this); }
int KMessage::GenerateEvent(KEventIssuer<5>*) { return InvalidIssuer(this); }
int KMessage::GenerateEvent(KEventRecipient<1>*) { return InvalidRecipient(this); }
int KMessage::GenerateEvent(KKeskDDataConnectionClient*) { return InvalidRecipient(this); }
int KMessage::GenerateEvent(KEventRecipient<3>*) { return InvalidRecipient(this); }
int KMessage::GenerateEvent(KEventRecipient<4>*) { return InvalidRecipient(this); }
int KMessage::GenerateEvent(KEventRecipient<5>*) { return InvalidRecipient(this); }

int KMessage::ProcessProgress(KMessage*, std::uint32_t*, KMessage**) {
  return K_ROOT_ERROR(1, this);
}

int KMessage::BeginDirectDecode(KReadCursor&, std::uint32_t, std::uint8_t**, std::uint32_t*) {
  return K_ROOT_ERROR(1, this);
}

// Must agree with what Encode writes: "abc" takes 4 + 3 = 7 bytes.
std::uint32_t KMessageString::GetBodyLength() const {
  return 4 + static_cast<std::uint32_t>(m_text.size());
}

int KMessageString::Encode(KWriteCursor& cursor) const {
  cursor.PutU32(static_cast<std::uint32_t>(m_text.size()));
  cursor.PutBytes(m_text.data(), m_text.size());
  return 0;
}

int KMessageString::Decode(KReadCursor& cursor) {
  std::uint32_t count = 0;
  // The count comes from the sender, so it is compared with the bytes left before anything is
  // copied. A count of 10 with 6 bytes left gives 2107 and keeps the old text.
  if (!cursor.GetU32(&count) || cursor.Remaining() < count) return kBadlyEncodedBody;
  m_text.assign(reinterpret_cast<const char*>(cursor.Position()), count);
  // Position does not move the cursor, so the copied bytes are skipped here for whatever is read
  // next.
  cursor.Skip(count);
  return 0;
}

int KMessageWindow::Encode(KWriteCursor& cursor) const {
  cursor.PutU16(m_x1);
  cursor.PutU16(m_y1);
  cursor.PutU16(m_x2);
  cursor.PutU16(m_y2);
  return 0;
}

// Reads in the order Encode writes. The && chain stops at the first failed read, so a short body
// can leave the earlier coordinates already replaced.
int KMessageWindow::Decode(KReadCursor& cursor) {
  return cursor.GetU16(&m_x1) && cursor.GetU16(&m_y1) && cursor.GetU16(&m_x2) &&
                 cursor.GetU16(&m_y2)
             ? 0
             : kBadlyEncodedBody;
}

int KMessageTableValue::Encode(KWriteCursor& cursor) const {
  cursor.PutU16(m_index);
  cursor.PutU16(m_value);
  return 0;
}

int KMessageTableValue::Decode(KReadCursor& cursor) {
  // As with the window, a body that ends after the index fails although m_index has already
  // changed.
  return cursor.GetU16(&m_index) && cursor.GetU16(&m_value) ? 0 : kBadlyEncodedBody;
}
