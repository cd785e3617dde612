// MFilerTagged: the tagged filer handle handed to every tagged Read/Write. It holds an
// optional tagged reader and an optional tagged writer, owning neither. Writes go to the writer
// and reads to the reader (false without it; a read without reader leaves the output as it
// was). BeginGroup/EndGroup go to both, reader first; true when every present side succeeded.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "platform/types/wintypes.h"

class MFilerTagged {
 public:
  MFilerTagged(IInFilerTagged* reader, IOutFilerTagged* writer)
      : m_reader(reader), m_writer(writer) {}

  IInFilerTagged* GetReader() const { return m_reader; }
  IOutFilerTagged* GetWriter() const { return m_writer; }

  bool WriteLong(const MString& tag, LONG value);
  bool WriteULong(const MString& tag, ULONG value);
  bool WriteShort(const MString& tag, SHORT value);
  bool WriteUShort(const MString& tag, USHORT value);
  bool WriteByte(const MString& tag, BYTE value);
  bool WriteBool(const MString& tag, bool value);
  bool WriteFloat(const MString& tag, float value);
  bool WriteDouble(const MString& tag, double value);
  bool WriteChar(const MString& tag, char value);
  bool WriteString(const MString& tag, const MString& text);
  bool WriteString(const MString& tag, const TCHAR* text);
  bool WriteSubDocument(const MString& tag, const MString& text);

  bool ReadLong(const MString& tag, LONG* value, LONG deflt);
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt);
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt);
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt);
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt);
  bool ReadBool(const MString& tag, bool* value, bool deflt);
  bool ReadFloat(const MString& tag, float* value, float deflt);
  bool ReadDouble(const MString& tag, double* value, double deflt);
  bool ReadChar(const MString& tag, char* value, char deflt);
  bool ReadString(const MString& tag, MString* value, const MString& deflt);
  bool ReadSubDocument(const MString& tag, MString* text);

  bool BeginGroup(const MString& tag);
  bool EndGroup();

  // String lists under numbered tags, prefix + index ("%s%d") from 0, with no count tag; List
  // is an owning array of MString (MTypedPtrArray<MString>). Reading empties the list, sets its
  // growth step to 100 and appends strings until the first read that fails; always true.
  template <class List>
  bool ReadTaggedStringList(const MString& prefix, List& list, const MString& deflt);
  // Writes element i under prefix + i, stopping at the first write that fails; the result of
  // the last write made (true for an empty list).
  template <class List>
  bool WriteTaggedStringList(const MString& prefix, const List& list);

 private:
  static MString NumberedTag(const MString& prefix, int index);

  IInFilerTagged* m_reader;
  IOutFilerTagged* m_writer;
};

template <class List>
bool MFilerTagged::ReadTaggedStringList(const MString& prefix, List& list, const MString& deflt) {
  list.RemoveAll();
  list.SetGrowBy(100);
  for (int i = 0;; ++i) {
    MString text;
    if (!ReadString(NumberedTag(prefix, i), &text, deflt)) return true;
    list.Add(text);
  }
}

template <class List>
bool MFilerTagged::WriteTaggedStringList(const MString& prefix, const List& list) {
  bool ok = true;
  for (int i = 0; i < list.GetSize() && ok; ++i) {
    ok = WriteString(NumberedTag(prefix, i), list.GetAt(i));
  }
  return ok;
}
