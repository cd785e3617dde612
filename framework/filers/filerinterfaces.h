// The abstract filers. IOutFiler/IInFiler: sequential typed writers and readers (values follow
// one another without names). IOutFilerTagged/IInFilerTagged: tagged writers and readers (every
// value carries a tag, values are grouped). Every operation returns true on success.
#pragma once

#include "framework/core/mlocale.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class IOutFiler {
 public:
  virtual ~IOutFiler() = default;
  virtual bool WriteULonglong(ULONGLONG value) = 0;
  virtual bool WriteLonglong(LONGLONG value) = 0;
  virtual bool WriteString(const MString& text) = 0;
  virtual bool WriteChar(char value) = 0;
  virtual bool WriteDouble(double value) = 0;
  virtual bool WriteFloat(float value) = 0;
  virtual bool WriteBool(bool value) = 0;
  virtual bool WriteByte(BYTE value) = 0;
  virtual bool WriteUShort(USHORT value) = 0;
  virtual bool WriteShort(SHORT value) = 0;
  virtual bool WriteULong(ULONG value) = 0;
  virtual bool WriteLong(LONG value) = 0;
};

// Each read stores the value into *value and returns true, or returns false.
class IInFiler {
 public:
  virtual ~IInFiler() = default;
  virtual bool ReadULonglong(ULONGLONG* value) = 0;
  virtual bool ReadLonglong(LONGLONG* value) = 0;
  virtual bool ReadString(MString* value) = 0;
  virtual bool ReadChar(char* value) = 0;
  virtual bool ReadDouble(double* value) = 0;
  virtual bool ReadFloat(float* value) = 0;
  virtual bool ReadBool(bool* value) = 0;
  virtual bool ReadByte(BYTE* value) = 0;
  virtual bool ReadUShort(USHORT* value) = 0;
  virtual bool ReadShort(SHORT* value) = 0;
  virtual bool ReadULong(ULONG* value) = 0;
  virtual bool ReadLong(LONG* value) = 0;
};

// Numbers are formatted with the classic locale held by the writer (decimal point always '.').
class IOutFilerTagged {
 public:
  IOutFilerTagged() : m_locale(MLocale::GetClassic()) {}
  virtual ~IOutFilerTagged() = default;
  virtual bool WriteChar(const MString& tag, char value) = 0;
  virtual bool WriteString(const MString& tag, const MString& text) = 0;
  virtual bool WriteDouble(const MString& tag, double value) = 0;
  virtual bool WriteFloat(const MString& tag, float value) = 0;
  virtual bool WriteBool(const MString& tag, bool value) = 0;
  virtual bool WriteByte(const MString& tag, BYTE value) = 0;
  virtual bool WriteUShort(const MString& tag, USHORT value) = 0;
  virtual bool WriteShort(const MString& tag, SHORT value) = 0;
  virtual bool WriteULong(const MString& tag, ULONG value) = 0;
  virtual bool WriteLong(const MString& tag, LONG value) = 0;
  virtual bool BeginGroup(const MString& name) = 0;
  virtual bool EndGroup() = 0;
  // Inserts a complete tagged document under tag; only the XML writer supports it.
  virtual bool WriteSubDocument(const MString& tag, const MString& text) = 0;

 protected:
  MLocale m_locale;
};

// Every read that fails stores deflt into *value before returning false. Numbers are parsed
// with the classic locale held by the reader.
class IInFilerTagged {
 public:
  IInFilerTagged() : m_locale(MLocale::GetClassic()) {}
  virtual ~IInFilerTagged() = default;
  virtual bool ReadString(const MString& tag, MString* value, const MString& deflt) = 0;
  virtual bool ReadChar(const MString& tag, char* value, char deflt) = 0;
  virtual bool ReadDouble(const MString& tag, double* value, double deflt) = 0;
  virtual bool ReadFloat(const MString& tag, float* value, float deflt) = 0;
  virtual bool ReadBool(const MString& tag, bool* value, bool deflt) = 0;
  virtual bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) = 0;
  virtual bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) = 0;
  virtual bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) = 0;
  virtual bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) = 0;
  virtual bool ReadLong(const MString& tag, LONG* value, LONG deflt) = 0;
  virtual bool BeginGroup(const MString& name) = 0;
  virtual bool EndGroup() = 0;
  // The group under tag as a standalone tagged document; only the XML reader supports it.
  virtual bool ReadSubDocument(const MString& tag, MString* text) = 0;

 protected:
  MLocale m_locale;
};
