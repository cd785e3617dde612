/*
 * Saves, loads and prints a profile whose type decides which device info goes with it. The type
 * travels as a name, not a number: GetTypeName supplies it when writing and TypeOfName turns it
 * back when reading, after which a switch passes control to the matching device info. The binary
 * form has writers for older versions beside the current one.
 */
#include "framework/scandata/mfgprofile.h"

#include "framework/math/debugprintf.h"

namespace {

const TCHAR kFGProfileClass[] = _T("MFGProfile");

// The type of a name; TypeUnknown for any name but the three known ones.
LONG TypeOfName(const MString& name) {
  // Comparing against GetTypeName keeps the spelling in one place. A new kind must be added to
  // this list as well as to the switches.
  for (LONG type : {MFGProfile::TypeROZE, MFGProfile::TypeKeskD, MFGProfile::TypeBrioD}) {
    if (name == MFGProfile::GetTypeName(type)) return type;
  }
  return MFGProfile::TypeUnknown;
}

}  // namespace

MString MFGProfile::GetTypeName(LONG type) {
  switch (type) {
    case TypeROZE:
      return _T("ROZE");
    case TypeKeskD:
      return _T("KeskD");
    case TypeBrioD:
      return _T("BrioD");
    default:
      return _T("UNKNOWN");
  }
}

bool MFGProfile::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kFGProfileClass);
  // An unsupported version is refused before the name is read, leaving the profile unchanged.
  if (version < 1 || version > kClassVersion) return false;
  MString name;
  if (!name.ReadBinary(filer)) return false;
  // The type is set before its device info is read, so it stays changed if that read fails. The
  // infos of the other kinds keep their old contents.
  m_type = TypeOfName(name);
  switch (m_type) {
    case TypeROZE:
      return m_roze.ReadBinary(filer);
    case TypeKeskD:
      return m_keskD.ReadBinary(filer);
    case TypeBrioD:
      return m_brioD.ReadBinary(filer);
    default:
      // The version 1 record has to be consumed even though the type is unknown, or whatever
      // follows the profile would be read from the wrong position.
      return version == 1 ? m_roze.ReadBinary(filer) : true;
  }
}

bool MFGProfile::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kFGProfileClass, kClassVersion);
  ok = GetTypeName(m_type).WriteBinary(filer) && ok;
  // SetType accepts any number: a type of 7 is written as "UNKNOWN" with no device info and comes
  // back as TypeUnknown.
  switch (m_type) {
    case TypeROZE:
      return m_roze.WriteBinary(filer) && ok;
    case TypeKeskD:
      return m_keskD.WriteBinary(filer) && ok;
    case TypeBrioD:
      return m_brioD.WriteBinary(filer) && ok;
    default:
      return ok;
  }
}

bool MFGProfile::WriteBinaryVersion3(MFiler& filer) const {
  bool ok = filer.WriteVersion(kFGProfileClass, 3);
  // The version and a default-constructed name are already in the filer when this returns false,
  // so the caller is left with an incomplete record.
  if (m_type == TypeBrioD) {
    MString().WriteBinary(filer, 1);
    return false;
  }
  ok = GetTypeName(m_type).WriteBinary(filer, 1) && ok;
  switch (m_type) {
    case TypeROZE:
      return m_roze.WriteBinaryLegacy(filer) && ok;
    case TypeKeskD:
      return m_keskD.WriteBinaryVersion1(filer) && ok;
    default:
      return ok;
  }
}

bool MFGProfile::WriteBinaryVersion2(MFiler& filer) const {
  bool ok = filer.WriteVersion(kFGProfileClass, 2);
  if (m_type == TypeKeskD) {
    MString().WriteBinary(filer);
    return false;
  }
  const bool roze = m_type == TypeROZE;
  ok = MString(roze ? _T("ROZE") : _T("UNKNOWN")).WriteBinary(filer) && ok;
  return roze ? m_roze.WriteBinary(filer) && ok : ok;
}

bool MFGProfile::ReadTagged(MFilerTagged& filer, const MString& tag, const MFGProfile& /*deflt*/) {
  if (!filer.BeginGroup(tag)) return false;
  LONG version = -1;
  bool ok = filer.ReadLong(_T("Version"), &version, -1);
  // A newer version is refused, but the group is closed first to keep the filer's nesting
  // balanced. The default of -1 passes this test.
  if (version > kTaggedVersion) {
    filer.EndGroup();
    return false;
  }
  MString name;
  ok = filer.ReadString(_T("Type"), &name, _T("UNKNOWN")) && ok;
  const LONG type = TypeOfName(name);
  if (type == TypeUnknown) {
    // The literal name "UNKNOWN" is a valid type and is stored; any other unrecognised name makes
    // the read fail and keeps the previous m_type.
    if (name == _T("UNKNOWN")) {
      m_type = TypeUnknown;
    } else {
      ok = false;
    }
  } else {
    m_type = type;
    switch (type) {
      case TypeROZE:
        ok = m_roze.ReadTagged(filer, _T("Profile"), MDeviceInfoROZE()) && ok;
        break;
      case TypeKeskD:
        ok = m_keskD.ReadTagged(filer, _T("Profile"), MDeviceInfoKeskD()) && ok;
        break;
      // Only TypeBrioD can arrive here, as TypeUnknown was handled above.
      default:
        ok = m_brioD.ReadTagged(filer, _T("Profile"), MDeviceInfoBrioD()) && ok;
        break;
    }
  }
  return filer.EndGroup() && ok;
}

bool MFGProfile::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = filer.WriteString(_T("Type"), GetTypeName(m_type)) && ok;
  switch (m_type) {
    case TypeROZE:
      ok = m_roze.WriteTagged(filer, _T("Profile")) && ok;
      break;
    case TypeKeskD:
      ok = m_keskD.WriteTagged(filer, _T("Profile")) && ok;
      break;
    case TypeBrioD:
      ok = m_brioD.WriteTagged(filer, _T("Profile")) && ok;
      break;
    // An unknown type writes no "Profile" group, which matches the reader, as it looks for none in
    // that case.
    default:
      break;
  }
  return filer.EndGroup() && ok;
}

void MFGProfile::Print() const {
  switch (m_type) {
    case TypeROZE:
      DebugPrintf(_T("Type: ROZE\n"));
      m_roze.Print();
      break;
    case TypeKeskD:
      DebugPrintf(_T("Type: KeskD\n"));
      m_keskD.Print();
      break;
    case TypeBrioD:
      DebugPrintf(_T("Type: BrioD\n"));
      m_brioD.Print();
      break;
    default:
      DebugPrintf(_T("Type: UNKNOWN\n"));
      break;
  }
}
