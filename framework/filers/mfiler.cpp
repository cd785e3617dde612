/*
 * Passes each sequential operation to the reader or writer after checking that the side exists.
 * Typed values go through the filer interfaces, while raw blocks take a shortcut when the side is
 * a binary filer. The handle keeps no position of its own: that belongs to the filers, so values
 * must be read in the order they were written.
 */
#include "framework/filers/mfiler.h"

#include "framework/filers/mbinaryfilerbase.h"

// dynamic_cast gives null both for a null side and for a filer of another kind. The binary
// pointers refer to the same objects as the first two, so both filers must outlive the use of this
// handle.
MFiler::MFiler(IInFiler* reader, IOutFiler* writer)
    : m_reader(reader),
      m_writer(writer),
      m_binaryReader(dynamic_cast<MBinaryReader*>(reader)),
      m_binaryWriter(dynamic_cast<MBinaryWriter*>(writer)) {}

bool MFiler::WriteLong(LONG value) { return m_writer != nullptr && m_writer->WriteLong(value); }
bool MFiler::WriteULong(ULONG value) { return m_writer != nullptr && m_writer->WriteULong(value); }
bool MFiler::WriteShort(SHORT value) { return m_writer != nullptr && m_writer->WriteShort(value); }
bool MFiler::WriteUShort(USHORT value) { return m_writer != nullptr && m_writer->WriteUShort(value); }
bool MFiler::WriteByte(BYTE value) { return m_writer != nullptr && m_writer->WriteByte(value); }
bool MFiler::WriteBool(bool value) { return m_writer != nullptr && m_writer->WriteBool(value); }
bool MFiler::WriteFloat(float value) { return m_writer != nullptr && m_writer->WriteFloat(value); }
bool MFiler::WriteDouble(double value) { return m_writer != nullptr && m_writer->WriteDouble(value); }
bool MFiler::WriteLonglong(LONGLONG value) { return m_writer != nullptr && m_writer->WriteLonglong(value); }
bool MFiler::WriteULonglong(ULONGLONG value) { return m_writer != nullptr && m_writer->WriteULonglong(value); }
bool MFiler::WriteChar(char value) { return m_writer != nullptr && m_writer->WriteChar(value); }
bool MFiler::WriteString(const MString& text) { return m_writer != nullptr && m_writer->WriteString(text); }

bool MFiler::WriteBytes(const void* bytes, std::size_t n) {
  // A binary writer implies that m_writer is set, so the null check is needed only after this
  // shortcut.
  if (m_binaryWriter != nullptr) return m_binaryWriter->WriteBytes(bytes, n);
  if (m_writer == nullptr) return false;
  const auto* p = static_cast<const BYTE*>(bytes);
  for (std::size_t k = 0; k < n; ++k) {
    // With IOutFilerAscii the bytes 1, 2, 3 become three "Byte" lines. A failure stops the loop,
    // and the bytes before it stay written.
    if (!m_writer->WriteByte(p[k])) return false;
  }
  return true;
}

bool MFiler::ReadLong(LONG* value) { return m_reader != nullptr && m_reader->ReadLong(value); }
bool MFiler::ReadULong(ULONG* value) { return m_reader != nullptr && m_reader->ReadULong(value); }
bool MFiler::ReadShort(SHORT* value) { return m_reader != nullptr && m_reader->ReadShort(value); }
bool MFiler::ReadUShort(USHORT* value) { return m_reader != nullptr && m_reader->ReadUShort(value); }
bool MFiler::ReadByte(BYTE* value) { return m_reader != nullptr && m_reader->ReadByte(value); }
bool MFiler::ReadBool(bool* value) { return m_reader != nullptr && m_reader->ReadBool(value); }
bool MFiler::ReadFloat(float* value) { return m_reader != nullptr && m_reader->ReadFloat(value); }
bool MFiler::ReadDouble(double* value) { return m_reader != nullptr && m_reader->ReadDouble(value); }
bool MFiler::ReadLonglong(LONGLONG* value) { return m_reader != nullptr && m_reader->ReadLonglong(value); }
bool MFiler::ReadULonglong(ULONGLONG* value) { return m_reader != nullptr && m_reader->ReadULonglong(value); }
bool MFiler::ReadChar(char* value) { return m_reader != nullptr && m_reader->ReadChar(value); }
bool MFiler::ReadString(MString* value) { return m_reader != nullptr && m_reader->ReadString(value); }

bool MFiler::ReadBytes(void* out, std::size_t n) {
  if (m_binaryReader != nullptr) return m_binaryReader->ReadBytes(out, n);
  // A null out must be caught here: from the second byte on, p + k would no longer look null to
  // ReadByte.
  if (m_reader == nullptr || out == nullptr) return false;
  auto* p = static_cast<BYTE*>(out);
  for (std::size_t k = 0; k < n; ++k) {
    // When byte k fails, the first k bytes of out are already filled and the reader has moved past
    // them.
    if (!m_reader->ReadByte(p + k)) return false;
  }
  return true;
}

// The version takes one byte in the sequence, so ReadVersion must be called at the same point,
// before the fields that follow it.
bool MFiler::WriteVersion(const TCHAR*, BYTE version) { return WriteByte(version); }

// A stored version 0 and a failed read both give 0, so a caller cannot tell them apart from the
// result.
BYTE MFiler::ReadVersion(const TCHAR*) {
  BYTE version = 0;
  return ReadByte(&version) ? version : 0;
}
