// MGuid: a GUID value with its registry text form; MGuidVersioned: a GUID with a 16-bit
// version number.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MFiler;
class MFilerTagged;

class MGuid {
 public:
  MGuid();  // the null GUID
  explicit MGuid(const GUID& guid) : m_guid(guid) {}
  MGuid(const MGuid& other) = default;
  MGuid& operator=(const MGuid& other) = default;

  bool operator==(const MGuid& other) const;
  bool operator!=(const MGuid& other) const { return !(*this == other); }
  // True when any byte is not 0.
  bool IsSet() const;
  const GUID& GetGuid() const { return m_guid; }

  // A new GUID from the system's generator; true when it succeeded.
  bool Generate();
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
  MString ToString() const;

  // The String tag "CLSID" holding ToString. A read that does not scan all six fields of the
  // text copies deflt and returns false.
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MGuid& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MGuid& deflt);

  // Version 1: Data1 (ULong), Data2 and Data3 (UShorts), the eight Data4 Bytes.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

 private:
  GUID m_guid;
};

class MGuidVersioned : public MGuid {
 public:
  MGuidVersioned() = default;  // the null GUID and version 0
  MGuidVersioned(const MGuid& guid, USHORT version) : MGuid(guid), m_version(version) {}
  MGuidVersioned(const MGuidVersioned& other) = default;
  MGuidVersioned& operator=(const MGuidVersioned& other) = default;

  // Group "Base GUID" (read with the null GUID as default), then the UShort tag "version".
  virtual bool Read(MFilerTagged& filer, const MString& tag, const MGuidVersioned& deflt);
  // Version 1: its own version byte, the GUID's binary form, the version as a UShort.
  virtual bool ReadBinary(MFiler& filer);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;
  virtual bool WriteBinary(MFiler& filer) const;
  virtual ~MGuidVersioned() = default;

  bool operator==(const MGuidVersioned& other) const;
  bool operator!=(const MGuidVersioned& other) const { return !(*this == other); }
  void Clear();
  USHORT GetVersion() const { return m_version; }
  void SetVersion(USHORT version) { m_version = version; }

  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MGuidVersioned& deflt);

 private:
  USHORT m_version = 0;
};
