// The tagged reader and writer over the registry: a group is a key, a tag names a value in the
// key of the innermost open group, below HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE after
// SetRootKey (1)) \ Software \ Quorin \ <main key>. Integers, characters and booleans are
// REG_DWORD values; strings, doubles ("%.14le") and floats ("%e") are REG_SZ texts in the
// classic locale. Groups only name keys: BeginGroup and EndGroup do not touch the registry.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "framework/filers/mregistryfilerkeys.h"

class IInFilerTaggedRegistry : public IInFilerTagged {
 public:
  explicit IInFilerTaggedRegistry(const MString& mainKey) : m_keys(mainKey) {}

  bool SetRootKey(int root) { return m_keys.SetRootKey(root); }

  bool ReadString(const MString& tag, MString* value, const MString& deflt) override;
  // Stores the low byte of the value in any case; true only for a REG_DWORD value.
  bool ReadChar(const MString& tag, char* value, char deflt) override;
  bool ReadDouble(const MString& tag, double* value, double deflt) override;
  bool ReadFloat(const MString& tag, float* value, float deflt) override;
  bool ReadBool(const MString& tag, bool* value, bool deflt) override;
  bool ReadByte(const MString& tag, BYTE* value, BYTE deflt) override;
  bool ReadUShort(const MString& tag, USHORT* value, USHORT deflt) override;
  bool ReadShort(const MString& tag, SHORT* value, SHORT deflt) override;
  bool ReadULong(const MString& tag, ULONG* value, ULONG deflt) override;
  bool ReadLong(const MString& tag, LONG* value, LONG deflt) override;
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool ReadSubDocument(const MString&, MString*) override { return false; }

 private:
  // Queries at most 4 bytes of the value into *data (zero-extended); false when the value is
  // missing or longer.
  bool QueryDword(const MString& tag, DWORD* data, DWORD* type) const;
  bool QueryNumberText(const MString& tag, const TCHAR* format, void* out);

  MRegistryFilerKeys m_keys;
};

class IOutFilerTaggedRegistry : public IOutFilerTagged {
 public:
  explicit IOutFilerTaggedRegistry(const MString& mainKey) : m_keys(mainKey) {}

  bool SetRootKey(int root) { return m_keys.SetRootKey(root); }

  bool WriteChar(const MString& tag, char value) override;
  bool WriteString(const MString& tag, const MString& text) override;
  bool WriteDouble(const MString& tag, double value) override;
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, BYTE value) override;
  bool WriteUShort(const MString& tag, USHORT value) override;
  bool WriteShort(const MString& tag, SHORT value) override;
  bool WriteULong(const MString& tag, ULONG value) override;
  bool WriteLong(const MString& tag, LONG value) override;
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool WriteSubDocument(const MString&, const MString&) override { return false; }

 private:
  bool SetValue(const MString& tag, DWORD type, const void* data, DWORD size);
  bool SetDword(const MString& tag, DWORD value) { return SetValue(tag, REG_DWORD, &value, 4); }

  MRegistryFilerKeys m_keys;
};
