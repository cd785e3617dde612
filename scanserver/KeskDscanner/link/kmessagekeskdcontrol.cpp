// Encoding of the command messages with bodies of their own, and the progress handling of the
// two long exchanges.
#include "scanserver/KeskDscanner/link/kmessagekeskdcontrol.h"

#include <cstring>

#include "scanserver/KeskDscanner/link/kerrors.h"

// The NUL is counted, so "abc" gives 4 and an empty or null text gives 1. Encode measures the text
// again, so it must not change between the two calls, or the reported length and the written bytes
// differ.
std::uint32_t KCommandText::GetBodyLength() const {
  return static_cast<std::uint32_t>(m_text ? std::strlen(m_text) : 0) + 1;
}

int KCommandText::Encode(KWriteCursor& cursor) const {
  if (m_text) {
    cursor.PutBytes(m_text, std::strlen(m_text) + 1);
  } else {
    // A null text still produces the terminator, which keeps the body at the one byte that
    // GetBodyLength reports for it.
    cursor.PutU8(0);
  }
  return 0;
}

// The length is taken from the parameter with the NUL left out; GetBodyLength and Encode each add
// that byte themselves.
KMessageKeskDControl_SetSensorInfo::KMessageKeskDControl_SetSensorInfo(const char* text)
    : m_text(text), m_length(static_cast<std::uint32_t>(text ? std::strlen(text) : 0)) {}

int KMessageKeskDControl_SetSensorInfo::Encode(KWriteCursor& cursor) const {
  // Copies the stored length rather than searching for the NUL again, so the text must still hold
  // at least m_length bytes here.
  if (m_text) cursor.PutBytes(m_text, m_length);
  cursor.PutU8(0);
  return 0;
}

int KMessageKeskDControl_ModifyFPGARegister::Encode(KWriteCursor& cursor) const {
  // The mask goes out before the value although the constructor takes them the other way round;
  // swapping these lines would make the controller read one as the other.
  cursor.PutU32(m_register);
  cursor.PutU32(m_mask);
  cursor.PutU32(m_value);
  return 0;
}

int KMessageKeskDControl_SetFPGARegister::Encode(KWriteCursor& cursor) const {
  cursor.PutU32(m_register);
  cursor.PutU32(m_value);
  return 0;
}

int KMessageKeskDControl_GetFPGATable::Encode(KWriteCursor& cursor) const {
  // Tested before the first Put, so a refused command writes none of its body. Offset 32767 with
  // count 1 reaches exactly 32768 and passes; offset 32768 with count 1 is refused.
  if (static_cast<std::uint32_t>(m_offset) + m_count > kEntries) {
    return KRootError(280079, this, __LINE__, 280000);
  }
  cursor.PutU32(m_register);
  cursor.PutU16(m_offset);
  cursor.PutU16(m_count);
  return 0;
}

int KMessageKeskDControl_SetFPGATable::Encode(KWriteCursor& cursor) const {
  // A null table is refused even when the count is 0.
  if (static_cast<std::uint32_t>(m_offset) + m_count > KMessageKeskDControl_GetFPGATable::kEntries ||
      !m_entries) {
    return KRootError(280079, this, __LINE__, 280000);
  }
  cursor.PutU32(m_register);
  cursor.PutU16(m_offset);
  cursor.PutU16(m_count);
  // The offset is a position in the controller's table; the caller's array is read from its own
  // index 0. PutU16 per entry gives the wire byte order whatever the host uses.
  for (std::uint16_t i = 0; i < m_count; ++i) cursor.PutU16(m_entries[i]);
  return 0;
}

std::uint8_t KMessageKeskDControl_CalculateFrameRate::PackSubsampling(std::uint8_t mode,
                                                                      std::uint8_t hSub,
                                                                      std::uint8_t vSub,
                                                                      std::uint8_t hAvr,
                                                                      std::uint8_t vAvr) {
  // The mode is cut to two bits and the other arguments count merely as zero or non-zero, so a
  // factor of 2 or 4 packs alike. Mode 1, hSub 2, vSub 0, hAvr 1, vAvr 0 gives 0x01 | 0x10 | 0x40
  // = 0x51.
  return static_cast<std::uint8_t>((mode & 3) | (hAvr ? 0x10 : 0) | (vAvr ? 0x20 : 0) |
                                   (hSub ? 0x40 : 0) | (vSub ? 0x80 : 0));
}

int KMessageKeskDControl_CalculateFrameRate::Encode(KWriteCursor& cursor) const {
  cursor.PutU8(m_subsampling);
  for (std::uint16_t v : m_values) cursor.PutU16(v);
  return 0;
}

int KMessageKeskDControl_SetSpotLaserAuto::Encode(KWriteCursor& cursor) const {
  cursor.PutU16(m_minimum);
  cursor.PutU16(m_maximum);
  return 0;
}

int KMessageKeskDControl_SetLEDState::Encode(KWriteCursor& cursor) const {
  cursor.PutU8(m_index);
  cursor.PutU8(m_state);
  cursor.PutU16(m_blinkMs);
  return 0;
}

int KMessageKeskDControl_SetDLPC::Encode(KWriteCursor& cursor) const {
  const KDlpcParameters& p = m_parameters;
  // Two characters without the literal's NUL; a third byte would shift the fields that follow.
  cursor.PutBytes("DL", 2);
  cursor.PutU16(kVersion);
  cursor.PutU16(kLength);
  cursor.PutU16(p.rws);
  cursor.PutU8(p.ueThreshold);
  cursor.PutU16(p.ueTargetLp);
  cursor.PutU8(p.oeThreshold);
  cursor.PutU8(p.oeTargetInt);
  cursor.PutU8(p.targetInt);
  cursor.PutU8(p.spikeTolInterval);
  cursor.PutU8(p.visel);
  cursor.PutU8(p.greedy);
  cursor.PutU8(p.freeze);
  cursor.PutU8(p.peakWidth);
  cursor.PutU16(p.maxLp);
  return 0;
}

int KMessageKeskDControl_SetImageHwCompressionDynThreshVers::Encode(KWriteCursor& cursor) const {
  cursor.PutU32(m_version);
  // This condition must match the one in GetBodyLength, which reports 12 bytes for version 1 and 4
  // otherwise.
  if (m_version == 1) {
    cursor.PutU32(m_headTail);
    cursor.PutU32(m_threshold);
  }
  return 0;
}

void KMessageKeskDControl_FilePut::SetChunk(const std::uint8_t* data, std::uint32_t length,
                                            std::uint32_t index, std::uint32_t sizeField) {
  m_data = data;
  m_length = length;
  m_index = index;
  m_sizeField = sizeField;
}

int KMessageKeskDControl_FilePut::Encode(KWriteCursor& cursor) const {
  // The qualified call writes the path through the base layout; an unqualified one would call this
  // method again without end.
  KMessageString::Encode(cursor);
  cursor.PutU32(m_index);
  cursor.PutU32(m_sizeField);
  cursor.PutU32(m_length);
  cursor.PutBytes(m_data, m_data ? m_length : 0);
  return 0;
}

int KMessageKeskDControl_FileGet::ProcessProgress(KMessage* progress, std::uint32_t* timeoutMs,
                                                  KMessage** response) {
  if (!progress || !response) return K_ROOT_ERROR(263701, this);
  // The class is checked first because the static_cast below has no run-time check of its own.
  if (progress->GetClassId() != KMessageKeskDReply_ProgressUI8::s_classInfo.id) {
    return K_ROOT_ERROR(263702, this);
  }
  auto* chunk = static_cast<KMessageKeskDReply_ProgressUI8*>(progress);
  *timeoutMs = chunk->GetNextTimeoutMs();
  // The time-out has already been stored, so it is set even when the function stops the download.
  // Without a chunk function the bytes are dropped and the exchange goes on.
  if (m_chunkFunction &&
      m_chunkFunction(m_chunkContext, chunk->GetNextTimeoutMs(), chunk->GetProgressValue(),
                      chunk->GetBytes(), chunk->GetCount()) != 0) {
    return K_CASCADE_ERROR(263700, this);
  }
  return 0;
}

int KMessageKeskDControl_GetLinearisationLPLUTFeedback::ProcessProgress(KMessage* progress,
                                                                        std::uint32_t* timeoutMs,
                                                                        KMessage** response) {
  if (!progress || !response) return K_ROOT_ERROR(263001, this);
  if (progress->GetClassId() != KMessageKeskDReply_ProgressUI16::s_classInfo.id) {
    return K_ROOT_ERROR(263002, this);
  }
  auto* values = static_cast<KMessageKeskDReply_ProgressUI16*>(progress);
  *timeoutMs = values->GetNextTimeoutMs();
  // Stays 1 when there is no callback, so the confirmation then asks the controller to continue.
  std::uint8_t goOn = 1;
  std::int32_t result = 0;
  if (m_callback) {
    result = m_callback(m_user, values->GetNextTimeoutMs(), values->GetProgressValue(),
                        values->GetValues(), values->GetCount(), &goOn);
    // A failing callback overrides whatever it left in the flag.
    if (result != 0) goOn = 0;
  }
  // The confirmation is filled and handed out on the failure path too, so the caller has a stop
  // answer available along with the error code.
  m_confirmation.SetValue(goOn);
  *response = &m_confirmation;
  return result == 0 ? 0 : K_CASCADE_ERROR(263000, this);
}
