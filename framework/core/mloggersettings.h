// MLoggerSettings: the logging values of a module under its logging key in
// HKEY_LOCAL_MACHINE, below "Software" and the brand key "Quorin" (as the 32-bit registry view
// sees them, from 64-bit and 32-bit modules alike). Each operation opens and closes its keys;
// every failure is a false result.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MLoggerSettings {
 public:
  explicit MLoggerSettings(const MString& key) : m_key(key) {}

  // Each stores the default first and keeps it when the value cannot be read.
  bool ReadBool(const TCHAR* name, bool& value, bool deflt) const;
  bool ReadLong(const TCHAR* name, LONG& value, LONG deflt) const;
  bool ReadString(const TCHAR* name, MString& value, const MString& deflt) const;

  bool WriteBool(const TCHAR* name, bool value) const;
  bool WriteLong(const TCHAR* name, LONG value) const;
  bool WriteString(const TCHAR* name, const MString& value) const;

  // Reads the value; when it cannot be read, writes the default back (a failed write is
  // ignored).
  void ReadOrCreateBool(const TCHAR* name, bool& value, bool deflt) const;
  void ReadOrCreateLong(const TCHAR* name, LONG& value, LONG deflt) const;
  void ReadOrCreateString(const TCHAR* name, MString& value, const MString& deflt) const;

 private:
  // The 32-bit kind of value named name into a 4-byte buffer; false when the query fails.
  bool QueryDword(const TCHAR* name, DWORD& data) const;
  bool SetValue(const TCHAR* name, DWORD type, const BYTE* data, DWORD size) const;

  MString m_key;
};
