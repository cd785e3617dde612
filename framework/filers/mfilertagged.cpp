/*
 * Passes each tagged operation, with its tag unchanged, to the reader or writer. A missing side is
 * treated in two ways: a value operation returns false, while a group call counts that side as
 * successful, so a handle with only one side can still open and close groups. Tags are looked up
 * or written by the filers themselves; this class holds no group state.
 */
#include "framework/filers/mfilertagged.h"

bool MFilerTagged::WriteLong(const MString& tag, LONG value) {
  return m_writer != nullptr && m_writer->WriteLong(tag, value);
}

bool MFilerTagged::WriteULong(const MString& tag, ULONG value) {
  return m_writer != nullptr && m_writer->WriteULong(tag, value);
}

bool MFilerTagged::WriteShort(const MString& tag, SHORT value) {
  return m_writer != nullptr && m_writer->WriteShort(tag, value);
}

bool MFilerTagged::WriteUShort(const MString& tag, USHORT value) {
  return m_writer != nullptr && m_writer->WriteUShort(tag, value);
}

bool MFilerTagged::WriteByte(const MString& tag, BYTE value) {
  return m_writer != nullptr && m_writer->WriteByte(tag, value);
}

bool MFilerTagged::WriteBool(const MString& tag, bool value) {
  return m_writer != nullptr && m_writer->WriteBool(tag, value);
}

bool MFilerTagged::WriteFloat(const MString& tag, float value) {
  return m_writer != nullptr && m_writer->WriteFloat(tag, value);
}

bool MFilerTagged::WriteDouble(const MString& tag, double value) {
  return m_writer != nullptr && m_writer->WriteDouble(tag, value);
}

bool MFilerTagged::WriteChar(const MString& tag, char value) {
  return m_writer != nullptr && m_writer->WriteChar(tag, value);
}

bool MFilerTagged::WriteString(const MString& tag, const MString& text) {
  return m_writer != nullptr && m_writer->WriteString(tag, text);
}

bool MFilerTagged::WriteString(const MString& tag, const TCHAR* text) {
  // The explicit MString selects the overload above; passing text as it is would call this same
  // function again without end.
  return WriteString(tag, MString(text));
}

bool MFilerTagged::WriteSubDocument(const MString& tag, const MString& text) {
  return m_writer != nullptr && m_writer->WriteSubDocument(tag, text);
}

// The default is handed to the reader and is not applied here. Without a reader the call returns
// false and leaves *value as it was, so the caller must not count on finding deflt there. The
// other reads that take a default work the same way.
bool MFilerTagged::ReadLong(const MString& tag, LONG* value, LONG deflt) {
  return m_reader != nullptr && m_reader->ReadLong(tag, value, deflt);
}

bool MFilerTagged::ReadULong(const MString& tag, ULONG* value, ULONG deflt) {
  return m_reader != nullptr && m_reader->ReadULong(tag, value, deflt);
}

bool MFilerTagged::ReadShort(const MString& tag, SHORT* value, SHORT deflt) {
  return m_reader != nullptr && m_reader->ReadShort(tag, value, deflt);
}

bool MFilerTagged::ReadUShort(const MString& tag, USHORT* value, USHORT deflt) {
  return m_reader != nullptr && m_reader->ReadUShort(tag, value, deflt);
}

bool MFilerTagged::ReadByte(const MString& tag, BYTE* value, BYTE deflt) {
  return m_reader != nullptr && m_reader->ReadByte(tag, value, deflt);
}

bool MFilerTagged::ReadBool(const MString& tag, bool* value, bool deflt) {
  return m_reader != nullptr && m_reader->ReadBool(tag, value, deflt);
}

bool MFilerTagged::ReadFloat(const MString& tag, float* value, float deflt) {
  return m_reader != nullptr && m_reader->ReadFloat(tag, value, deflt);
}

bool MFilerTagged::ReadDouble(const MString& tag, double* value, double deflt) {
  return m_reader != nullptr && m_reader->ReadDouble(tag, value, deflt);
}

bool MFilerTagged::ReadChar(const MString& tag, char* value, char deflt) {
  return m_reader != nullptr && m_reader->ReadChar(tag, value, deflt);
}

bool MFilerTagged::ReadString(const MString& tag, MString* value, const MString& deflt) {
  return m_reader != nullptr && m_reader->ReadString(tag, value, deflt);
}

// Unlike the value reads, this one takes no default, so the caller has to handle false itself.
bool MFilerTagged::ReadSubDocument(const MString& tag, MString* text) {
  return m_reader != nullptr && m_reader->ReadSubDocument(tag, text);
}

// With neither side present the result is true. A false result does not mean that nothing moved:
// one side may have entered the group while the other failed.
bool MFilerTagged::BeginGroup(const MString& tag) {
  // Both sides move, the writer even when the reader failed.
  const bool read = m_reader == nullptr || m_reader->BeginGroup(tag);
  // The two results are taken in separate statements because joining the calls with && would skip
  // the writer after a reader failure.
  const bool written = m_writer == nullptr || m_writer->BeginGroup(tag);
  return read && written;
}

// As in BeginGroup, both sides are told to leave even if the first fails, so one failure does not
// keep the other in the group.
bool MFilerTagged::EndGroup() {
  const bool read = m_reader == nullptr || m_reader->EndGroup();
  const bool written = m_writer == nullptr || m_writer->EndGroup();
  return read && written;
}

// Prefix "Item" with index 3 gives "Item3", with no separator or padding. The prefix is an
// argument and not part of the format, so a percent sign in it is copied as text. The cast is
// needed because Format's "%s" expects a character pointer, not an MString object.
MString MFilerTagged::NumberedTag(const MString& prefix, int index) {
  MString tag;
  tag.Format(_T("%s%d"), static_cast<const TCHAR*>(prefix), index);
  return tag;
}
