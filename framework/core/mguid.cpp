/*
 * Compares, generates and stores GUIDs, with or without a version number, in a tagged text form
 * and a binary form. The tagged Read and Write open a group and leave its content to the matching
 * ReadImpTagged and WriteImpTagged. The versioned class nests the plain GUID's form inside its
 * own. Binary reads must follow the write order field by field, since the values carry no tags.
 */
#include "framework/core/mguid.h"

#include <cstring>

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/format/scanf.h"
#include "platform/guid/guid.h"

namespace {

constexpr MClassVersion kGuidVersion{_T("MGuid"), 1};
constexpr MClassVersion kGuidVersionedVersion{_T("MGuidVersioned"), 1};

}  // namespace

MGuid::MGuid() : m_guid{} {}

bool MGuid::operator==(const MGuid& other) const {
  // A GUID fills its 16 bytes without padding, so a byte comparison is exact.
  return std::memcmp(&m_guid, &other.m_guid, sizeof(GUID)) == 0;
}

bool MGuid::IsSet() const { return *this != MGuid(); }

bool MGuid::Generate() { return SUCCEEDED(CoCreateGuid(&m_guid)); }

// The zero-padded fields give a fixed length of 38 characters. The first two bytes of Data4 form
// the fourth group and the other six the last.
MString MGuid::ToString() const {
  const BYTE* d = m_guid.Data4;
  MString text;
  text.Format(_T("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"),
              static_cast<unsigned>(m_guid.Data1), unsigned{m_guid.Data2}, unsigned{m_guid.Data3},
              unsigned{d[0]}, unsigned{d[1]}, unsigned{d[2]}, unsigned{d[3]}, unsigned{d[4]},
              unsigned{d[5]}, unsigned{d[6]}, unsigned{d[7]});
  return text;
}

bool MGuid::WriteImpTagged(MFilerTagged& filer) const {
  return filer.WriteString(_T("CLSID"), ToString());
}

bool MGuid::ReadImpTagged(MFilerTagged& filer, const MGuid& deflt) {
  MString text;
  filer.ReadString(_T("CLSID"), &text, MString());
  ULONG data1 = 0;
  USHORT data2 = 0;
  USHORT data3 = 0;
  USHORT data4High = 0;
  USHORT data4Middle = 0;
  ULONG data4Low = 0;
  // The last twelve digits are scanned as 4 + 8, since no single field here holds 48 bits. A
  // missing tag leaves the text empty, so no field is scanned and the default applies.
  int fields = _stscanf(static_cast<const TCHAR*>(text), _T("{%8lx-%4hx-%4hx-%4hx-%4hx%8lx}"),
                        &data1, &data2, &data3, &data4High, &data4Middle, &data4Low);
  if (fields != 6) {
    m_guid = deflt.m_guid;
    return false;
  }
  m_guid.Data1 = data1;
  m_guid.Data2 = data2;
  m_guid.Data3 = data3;
  BYTE* d = m_guid.Data4;
  // The text shows Data4 in byte order, so the high half comes first: 8A3C gives d[0] = 8A and
  // d[1] = 3C. In the loop below the shifts are 24, 16, 8 and 0, so 01020304 fills d[4] to d[7]
  // with 01, 02, 03, 04.
  d[0] = static_cast<BYTE>(data4High >> 8);
  d[1] = static_cast<BYTE>(data4High);
  d[2] = static_cast<BYTE>(data4Middle >> 8);
  d[3] = static_cast<BYTE>(data4Middle);
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<BYTE>(data4Low >> (24 - 8 * i));
  return true;
}

bool MGuid::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  // The &= operator does not short-circuit, so EndGroup runs even when an earlier step failed.
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MGuid::Read(MFilerTagged& filer, const MString& tag, const MGuid& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    // The group was not opened, so EndGroup must not be called here.
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that it runs even when the content was unreadable; with the operands
  // swapped, a failed read would leave the group open.
  return filer.EndGroup() && ok;
}

bool MGuid::WriteBinary(MFiler& filer) const {
  bool ok = kGuidVersion.Write(filer);
  ok &= filer.WriteULong(m_guid.Data1);
  ok &= filer.WriteUShort(m_guid.Data2);
  ok &= filer.WriteUShort(m_guid.Data3);
  for (BYTE b : m_guid.Data4) ok &= filer.WriteByte(b);
  return ok;
}

bool MGuid::ReadBinary(MFiler& filer) {
  if (kGuidVersion.Read(filer) != 1) return false;
  ULONG data1 = 0;
  bool ok = filer.ReadULong(&data1);
  m_guid.Data1 = data1;
  ok &= filer.ReadUShort(&m_guid.Data2);
  ok &= filer.ReadUShort(&m_guid.Data3);
  for (BYTE& b : m_guid.Data4) ok &= filer.ReadByte(&b);
  return ok;
}

// Repeats the steps of MGuid::Read because ReadImpTagged is not virtual: the base method would
// read the CLSID without the version.
bool MGuidVersioned::Read(MFilerTagged& filer, const MString& tag, const MGuidVersioned& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MGuidVersioned::ReadBinary(MFiler& filer) {
  if (kGuidVersionedVersion.Read(filer) != 1) return false;
  // The GUID brings its own version marker, so two markers precede the data, this class's first.
  bool ok = MGuid::ReadBinary(filer);
  ok &= filer.ReadUShort(&m_version);
  return ok;
}

bool MGuidVersioned::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

bool MGuidVersioned::WriteBinary(MFiler& filer) const {
  bool ok = kGuidVersionedVersion.Write(filer);
  ok &= MGuid::WriteBinary(filer);
  ok &= filer.WriteUShort(m_version);
  return ok;
}

bool MGuidVersioned::operator==(const MGuidVersioned& other) const {
  return MGuid::operator==(other) && m_version == other.m_version;
}

void MGuidVersioned::Clear() { *this = MGuidVersioned(); }

bool MGuidVersioned::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = MGuid::Write(filer, _T("Base GUID"));
  ok &= filer.WriteUShort(_T("version"), m_version);
  return ok;
}

bool MGuidVersioned::ReadImpTagged(MFilerTagged& filer, const MGuidVersioned& deflt) {
  // With "Base GUID" missing, the GUID becomes null and the result false, yet the version is still
  // read. Only a missing outer group, handled in Read, takes over the whole default.
  bool ok = MGuid::Read(filer, _T("Base GUID"), MGuid());
  ok &= filer.ReadUShort(_T("version"), &m_version, deflt.m_version);
  return ok;
}
