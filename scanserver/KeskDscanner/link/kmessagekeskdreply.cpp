// Decoding of the controller's replies, progress messages and data messages.
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

#include <cstring>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kkeskddataconnectionclient.h"

namespace {

// Reads count u16 into the payload at offset, in host order.
bool GetU16s(KReadCursor& cursor, KReplyRecord& record, std::size_t offset, std::size_t count) {
  // The whole run is checked before the first write, so a short body leaves the payload as it was
  // and the results of GetU16 below need no test. Four values, for example, need 8 bytes.
  if (cursor.Remaining() < 2 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t v = 0;
    cursor.GetU16(&v);
    record.Set(offset + 2 * i, v);
  }
  return true;
}

}  // namespace

// Stores the status, then leaves the rest of the body to the subclass's DecodePayload, whatever
// the status says. The null test here covers the overrides too, since Record() dereferences the
// pointer unchecked.
int KReplyMessage::Decode(KReadCursor& cursor) {
  if (!m_record) return K_ROOT_ERROR(1, this);
  std::int32_t status = 0;
  if (!cursor.GetI32(&status)) return kBadlyEncodedBody;
  m_record->status = status;
  return DecodePayload(cursor);
}

// The four coordinates are one run of u16, 8 bytes, which matches the length PayloadLength
// declares.
int KReplyWindow::DecodePayload(KReadCursor& cursor) {
  return GetU16s(cursor, Record(), kreply::kWindowX1, 4) ? 0 : kBadlyEncodedBody;
}

// Single bytes need no conversion of byte order, so the five gains are copied as one piece.
int KMessageKeskDReply_GetIntensityGain::DecodePayload(KReadCursor& cursor) {
  return cursor.GetBytes(Record().payload + kreply::kGains, 5) ? 0 : kBadlyEncodedBody;
}

// Parses into locals first, so the record changes only once all 1 + 1 + 2 = 4 bytes have been
// read.
int KMessageKeskDReply_GetLEDState::DecodePayload(KReadCursor& cursor) {
  std::uint8_t index = 0, state = 0;
  std::uint16_t blink = 0;
  if (!cursor.GetU8(&index) || !cursor.GetU8(&state) || !cursor.GetU16(&blink)) {
    return kBadlyEncodedBody;
  }
  Record().Set(kreply::kLedIndex, index);
  Record().Set(kreply::kLedState, state);
  Record().Set(kreply::kLedBlink, blink);
  return 0;
}

int KMessageKeskDReply_GetSpotLaserAuto::DecodePayload(KReadCursor& cursor) {
  return GetU16s(cursor, Record(), kreply::kSpotMin, 2) ? 0 : kBadlyEncodedBody;
}

// The offset is read as signed and the period as unsigned, and neither is stored unless both could
// be read.
int KMessageKeskDReply_GetCaptureTimeParameters::DecodePayload(KReadCursor& cursor) {
  std::int32_t offset = 0;
  std::uint32_t period = 0;
  if (!cursor.GetI32(&offset) || !cursor.GetU32(&period)) return kBadlyEncodedBody;
  Record().Set(kreply::kCaptureOffset, offset);
  Record().Set(kreply::kCapturePeriod, period);
  return 0;
}

int KMessageKeskDReply_GetIntensityLUT::DecodePayload(KReadCursor& cursor) {
  return cursor.GetBytes(Record().payload + kreply::kTable, kreply::kIntensityLutSize)
             ? 0
             : kBadlyEncodedBody;
}

// The table replies share the area at kTable, so decoding one into a record overwrites a table
// that another left there.
int KMessageKeskDReply_GetPerLineLPTable::DecodePayload(KReadCursor& cursor) {
  return GetU16s(cursor, Record(), kreply::kTable, kreply::kPerLineLpEntries) ? 0
                                                                              : kBadlyEncodedBody;
}

int KMessageKeskDReply_GetLinearisationLPLUT::DecodePayload(KReadCursor& cursor) {
  return GetU16s(cursor, Record(), kreply::kTable, kreply::kLinearisationEntries)
             ? 0
             : kBadlyEncodedBody;
}

int KMessageKeskDReply_GetLinearisationLPLUTFeedback::DecodePayload(KReadCursor& cursor) {
  return GetU16s(cursor, Record(), kreply::kTable, kreply::kLinearisationEntries)
             ? 0
             : kBadlyEncodedBody;
}

// Accepts blocks of varying length: the known fields are taken when the block is long enough, and
// the rest is skipped.
int KMessageKeskDReply_GetFrameInfo::DecodePayload(KReadCursor& cursor) {
  const std::uint8_t* block = cursor.Position();
  std::uint16_t length = 0;
  if (!cursor.GetU16(&length)) return kBadlyEncodedBody;
  // The block counts its own length field; it must lie within the frame.
  if (length < 2 || cursor.Remaining() < length - 2u) return kBadlyEncodedBody;
  // PayloadLength returns this value, so the transport's comparison of body and frame length
  // follows the block just received.
  m_blockLength = length;
  // Cleared first, so a block too short for the five fields yields zeros, not the values of an
  // earlier reply.
  for (std::size_t i = 0; i < 5; ++i) Record().Set<std::uint32_t>(kreply::kFrameInfo + 4 * i, 0);
  KReadCursor inside(block + 2, block + length);
  // At L = 22 the 2 length bytes leave 20, exactly five u32. A second cursor reads them, so the
  // outer one still stands just behind the length field.
  if (length > 21) {
    for (std::size_t i = 0; i < 5; ++i) {
      std::uint32_t v = 0;
      inside.GetU32(&v);
      Record().Set(kreply::kFrameInfo + 4 * i, v);
    }
  }
  // Passes over the whole block, including bytes behind the known fields. With L = 30 that is 28
  // bytes, of which 20 were used.
  cursor.Skip(length - 2u);
  return 0;
}

// A block of an unknown kind is not an error: it is skipped by its length, and the overlay stays
// zeroed.
int KMessageKeskDReply_GetDLPC::DecodePayload(KReadCursor& cursor) {
  std::uint8_t tag[2];
  // The order of the tests matters: the remaining bytes can be compared with the block length only
  // after that field has been read.
  if (!cursor.GetBytes(tag, 2) || !cursor.GetU16(&m_version) || !cursor.GetU16(&m_blockLength) ||
      cursor.Remaining() < m_blockLength) {
    return kBadlyEncodedBody;
  }
  KReplyRecord& r = Record();
  std::memset(r.payload, 0, kreply::kDlpcSize);
  // The fields read below take 2 + 1 + 2 + 8 + 2 = 15 bytes, so with this minimum the unchecked
  // reads stay within the block.
  if (tag[0] == 'D' && tag[1] == 'L' && m_version == 1 && m_blockLength >= 15) {
    KReadCursor block(cursor.Position(), cursor.Position() + m_blockLength);
    std::uint16_t rws = 0, ueTargetLp = 0, maxLp = 0;
    std::uint8_t bytes[9] = {};
    block.GetU16(&rws);
    block.GetU8(&bytes[0]);
    block.GetU16(&ueTargetLp);
    block.GetBytes(&bytes[1], 8);
    block.GetU16(&maxLp);
    r.Set<std::uint16_t>(kreply::kDlpcValid, 1);
    r.Set(kreply::kDlpcRws, rws);
    r.Set(kreply::kDlpcUeThreshold, bytes[0]);
    r.Set(kreply::kDlpcUeTargetLp, ueTargetLp);
    // These eight parameters are single bytes, stored in the order in which they arrive.
    std::memcpy(r.payload + kreply::kDlpcOeThreshold, &bytes[1], 8);
    r.Set(kreply::kDlpcMaxLp, maxLp);
  }
  cursor.Skip(m_blockLength);
  return 0;
}

// Takes the count from the record, so it holds for the last decoded table only while the record is
// unchanged. Three values give 2 + 6 = 8 bytes.
std::uint32_t KMessageKeskDReply_GetFPGATable::PayloadLength() const {
  return GetRecord() ? 2u + 2u * Record().Get<std::uint16_t>(kreply::kFpgaCount) : 2u;
}

int KMessageKeskDReply_GetFPGATable::DecodePayload(KReadCursor& cursor) {
  std::uint16_t count = 0;
  if (!cursor.GetU16(&count)) return kBadlyEncodedBody;
  // The limit must be tested before the values are read, because GetU16s checks the frame's length
  // but not the room in the payload.
  if (count > KReplyRecord::kFpgaTableEntries) return K_ROOT_ERROR(280079, this);
  Record().Set(kreply::kFpgaCount, count);
  return GetU16s(cursor, Record(), kreply::kFpgaValues, count) ? 0 : kBadlyEncodedBody;
}

// Measures the text held in the record, with its NUL: "OK" counts 3. An unbound reply counts as an
// empty text, 1 byte.
std::uint32_t KReplyText::PayloadLength() const {
  if (!GetRecord()) return 1;
  const char* text = reinterpret_cast<const char*>(Record().payload + m_offset);
  return static_cast<std::uint32_t>(strnlen(text, m_area)) + 1;
}

int KReplyText::DecodePayload(KReadCursor& cursor) { return DecodeText(cursor); }

// Copies up to and including the first NUL. Bytes behind it stay unread, and the transport then
// refuses the frame because its length differs from GetBodyLength.
int KReplyText::DecodeText(KReadCursor& cursor) {
  // The search stops at the nearer of two ends, the frame's or the area's, so the copy below can
  // neither read nor write too far.
  std::size_t room = cursor.Remaining() < m_area ? cursor.Remaining() : m_area;
  const void* nul = std::memchr(cursor.Position(), 0, room);
  if (!nul) return kBadlyEncodedBody;  // no terminator within the frame or the area
  std::size_t count = static_cast<const std::uint8_t*>(nul) - cursor.Position() + 1;
  cursor.GetBytes(Record().payload + m_offset, count);
  return 0;
}

// Reads its own word first, then uses DecodeText for the rest; PayloadLength adds the same 4
// bytes.
int KMessageKeskDReply_ExecShellCmd::DecodePayload(KReadCursor& cursor) {
  std::uint32_t shellError = 0;
  if (!cursor.GetU32(&shellError)) return kBadlyEncodedBody;
  Record().Set(kreply::kShellError, shellError);
  return DecodeText(cursor);
}

bool KMessageKeskDReply_GetImageHwCompressionDynThreshVers::GetValues(
    std::uint32_t* headTail, std::uint32_t* threshold) const {
  // For other versions the caller's variables are left untouched.
  if (m_version != 1) return false;
  *headTail = m_headTail;
  *threshold = m_threshold;
  return true;
}

int KMessageKeskDReply_GetImageHwCompressionDynThreshVers::Encode(KWriteCursor& cursor) const {
  cursor.PutI32(m_status);
  cursor.PutU32(m_version);
  if (m_version == 1) {
    cursor.PutU32(m_headTail);
    cursor.PutU32(m_threshold);
  }
  return 0;
}

int KMessageKeskDReply_GetImageHwCompressionDynThreshVers::Decode(KReadCursor& cursor) {
  if (!cursor.GetI32(&m_status) || !cursor.GetU32(&m_version)) return kBadlyEncodedBody;
  // The version is tested before the values are read, as their layout is known for version 1
  // alone. GetVersion still returns the refused number.
  if (m_version != 1) return K_ROOT_ERROR(271500, this);
  return cursor.GetU32(&m_headTail) && cursor.GetU32(&m_threshold) ? 0 : kBadlyEncodedBody;
}

void KMessageKeskDReply_ProgressBase::Set(std::int32_t progressCode, std::uint32_t nextTimeoutMs,
                                          std::uint32_t progressValue) {
  m_progressCode = progressCode;
  m_nextTimeoutMs = nextTimeoutMs;
  m_progressValue = progressValue;
}

// Returns 0 even if the buffer was too small; Send finds that out from the cursor afterwards.
int KMessageKeskDReply_ProgressBase::Encode(KWriteCursor& cursor) const {
  cursor.PutI32(m_progressCode);
  cursor.PutU32(m_nextTimeoutMs);
  cursor.PutU32(m_progressValue);
  return 0;
}

// The fields are filled in wire order, and the chain stops at the first that is missing, so a
// failed decode may leave earlier ones already replaced.
int KMessageKeskDReply_ProgressBase::Decode(KReadCursor& cursor) {
  return cursor.GetI32(&m_progressCode) && cursor.GetU32(&m_nextTimeoutMs) &&
                 cursor.GetU32(&m_progressValue)
             ? 0
             : kBadlyEncodedBody;
}

const std::uint16_t* KMessageKeskDReply_ProgressUI16::GetValues() const {
  return m_record ? reinterpret_cast<const std::uint16_t*>(m_record->payload) : nullptr;
}

// The base's three words come first, 12 bytes, then the count, 4 bytes, then the values: 16 + 2 *
// 3 = 22 bytes for three.
int KMessageKeskDReply_ProgressUI16::Encode(KWriteCursor& cursor) const {
  KMessageKeskDReply_ProgressBase::Encode(cursor);
  cursor.PutU32(m_count);
  for (std::uint32_t i = 0; i < m_count && m_record; ++i) {
    cursor.PutU16(m_record->Get<std::uint16_t>(2 * i));
  }
  return 0;
}

int KMessageKeskDReply_ProgressUI16::Decode(KReadCursor& cursor) {
  if (!m_record) return K_ROOT_ERROR(1, this);
  int result = KMessageKeskDReply_ProgressBase::Decode(cursor);
  if (result != 0) return result;
  std::uint32_t count = 0;
  // Bounding the count keeps the values inside the payload and also keeps 2 * count small.
  if (!cursor.GetU32(&count) || count > kCapacity) return kBadlyEncodedBody;
  if (!GetU16s(cursor, *m_record, 0, count)) return kBadlyEncodedBody;
  // Set last, so a failed decode keeps the former count, and GetBodyLength with it.
  m_count = count;
  return 0;
}

int KMessageKeskDReply_ProgressUI8::Encode(KWriteCursor& cursor) const {
  KMessageKeskDReply_ProgressBase::Encode(cursor);
  cursor.PutU32(m_count);
  if (m_record) cursor.PutBytes(m_record->chunk, m_count);
  return 0;
}

int KMessageKeskDReply_ProgressUI8::Decode(KReadCursor& cursor) {
  if (!m_record) return K_ROOT_ERROR(1, this);
  int result = KMessageKeskDReply_ProgressBase::Decode(cursor);
  if (result != 0) return result;
  std::uint32_t count = 0;
  // The capacity test must stand before GetBytes, which would otherwise write past the chunk area.
  if (!cursor.GetU32(&count) || count > kCapacity || !cursor.GetBytes(m_record->chunk, count)) {
    return kBadlyEncodedBody;
  }
  m_count = count;
  return 0;
}

// The message picks the recipient's method itself, so the caller needs no switch over classes.
int KMessageKeskDLifetickRequest::GenerateEvent(KKeskDDataConnectionClient* recipient) {
  return recipient->SendLifetick();
}

int KMessageKeskDLifetickReply::GenerateEvent(KKeskDDataConnectionClient* recipient) {
  return recipient->OnLifetickReply();
}

// Keeps the addresses of the owner's variables, not their values. Both variables must outlive
// their use here.
void KMessageKeskDData_Image::SetTarget(std::uint8_t** buffer, std::uint32_t* capacity) {
  m_buffer = buffer;
  m_capacity = capacity;
}

// Runs before image bytes are written, for both ways of decoding. A block exactly as long as the
// capacity is accepted.
int KMessageKeskDData_Image::CheckTarget(std::uint32_t blockLength) {
  if (!m_buffer || !m_capacity || !*m_buffer) return K_ROOT_ERROR(1, this);
  if (blockLength > *m_capacity) return K_ROOT_ERROR(251300, this);
  return 0;
}

int KMessageKeskDData_Image::Encode(KWriteCursor& cursor) const {
  cursor.PutU32(m_blockLength);
  // Without a buffer only the length goes out here, while GetBodyLength still counts the block;
  // Send can then take those bytes from its external data.
  cursor.PutBytes(GetBuffer(), GetBuffer() ? m_blockLength : 0);
  return 0;
}

// Used when the whole frame already lies in the receive buffer; otherwise BeginDirectDecode
// prepares the same target.
int KMessageKeskDData_Image::Decode(KReadCursor& cursor) {
  std::uint32_t length = 0;
  if (!cursor.GetU32(&length)) return kBadlyEncodedBody;
  m_blockLength = length;
  if (int result = CheckTarget(length)) return result;
  return cursor.GetBytes(*m_buffer, length) ? 0 : kBadlyEncodedBody;
}

int KMessageKeskDData_Image::BeginDirectDecode(KReadCursor& prefix, std::uint32_t bodyLength,
                                               std::uint8_t** destination,
                                               std::uint32_t* blockLength) {
  std::uint32_t length = 0;
  // The test for 4 keeps the subtraction from wrapping. The block must fill the body exactly: a
  // body of 1004 bytes needs a block length of 1000.
  if (!prefix.GetU32(&length) || bodyLength < 4 || length != bodyLength - 4) {
    return kBadlyEncodedBody;
  }
  m_blockLength = length;
  // Checked before the destination is handed out, as the transport writes there without a test of
  // its own.
  if (int result = CheckTarget(length)) return result;
  *destination = *m_buffer;
  *blockLength = length;
  return 0;
}

// Passes on the owner's buffer itself, not a copy.
int KMessageKeskDData_Image::GenerateEvent(KKeskDDataConnectionClient* recipient) {
  return recipient->OnImage(GetBuffer(), m_blockLength);
}
