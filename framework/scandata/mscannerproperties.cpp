/*
 * Holds the settings of one line scanner, classifies its type, and moves the settings through a
 * binary record, a tagged group and a debug listing. The binary reader and writer must keep the
 * same field order, since that record carries no field names. SetLaserType and SetFrameRate check
 * their input, but both readers store directly into the members, so values the setters refuse can
 * still arrive from storage. The type tests are computed from the current scanner type, frame rate
 * and orientation at each call and need no refresh after a change.
 */
#include "framework/scandata/mscannerproperties.h"

#include "framework/math/debugprintf.h"

namespace {

const TCHAR kPropertiesClass[] = _T("MScannerProperties");

// Serves only the listing in Print. The table is narrower than IsDigitalType: type 19 counts as
// digital there but is named Unknown here.
const TCHAR* FamilyName(LONG type) {
  switch (type) {
    case 0:
      return _T("Vinta15");
    case 1:
      return _T("Vinta50");
    case 2:
      return _T("Brio50");
    case 3:
      return _T("Vinta-D");
    case 22:
    case 23:
      return _T("Brio-D");
    default:
      return _T("Unknown");
  }
}

// Types not listed, unknown ones included, count as single-channel.
int ChannelCount(LONG type) {
  switch (type) {
    case 2:
    case 4:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
      return 3;
    default:
      return 1;
  }
}

// Shared by the sensor orientation and the lens type, which both use the codes 0 and 1.
const TCHAR* NameOf(LONG value, const TCHAR* name0, const TCHAR* name1) {
  if (value == 0) return name0;
  if (value == 1) return name1;
  return _T("Unknown");
}

// Laser codes start at 1, so NameOf does not fit. Unknown can appear because the readers do not
// check the code.
const TCHAR* LaserTypeName(LONG type) {
  if (type == 1) return _T("Direct");
  if (type == 2) return _T("FPGA protocol");
  return _T("Unknown");
}

// Opens group tag and reads its values with body; a missing group leaves the position where
// it was (no group is closed that was not opened) and gives false.
template <class Body>
bool ReadGroup(MFilerTagged& filer, const MString& tag, Body body) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = body();
  // EndGroup is called before ok is looked at, so an opened group is closed even when body failed.
  return filer.EndGroup() && ok;
}

}  // namespace

MScannerProperties::MScannerProperties() : m_autoJoint(true) {}

// A refused code leaves the current one in force.
bool MScannerProperties::SetLaserType(LONG type) {
  if (type != 1 && type != 2) return false;
  m_laserType = type;
  return true;
}

// A refused rate leaves the current one in force.
bool MScannerProperties::SetFrameRate(LONG rate) {
  if (rate < 1) return false;
  m_frameRate = rate;
  return true;
}

MFGProfile& MScannerProperties::GetFGProfile(MFGProfile& profile) const {
  profile = m_fgProfile;
  return profile;
}

// No setter clears the flag again; that takes a read or an assignment of the whole object.
void MScannerProperties::SetAutoJoint(const MTransform3D& transform) {
  m_autoJoint = transform;
  m_hasTransfo = true;
}

// The old identifier is cleared first and is not put back when generation fails.
bool MScannerProperties::RenewGuid() {
  m_guid.Clear();
  return m_guid.Generate();
}

// The cast keeps 16 bits, so version 65535 is followed by 0.
void MScannerProperties::IncrementGuidVersion() {
  m_guid.SetVersion(static_cast<USHORT>(m_guid.GetVersion() + 1));
}

// Type 24 is the gap between the two ranges and is not digital.
bool MScannerProperties::IsDigitalType() const {
  const LONG t = m_scannerType;
  return t == 3 || (t >= 19 && t <= 23) || (t >= 25 && t <= 33);
}

bool MScannerProperties::IsDigital30HzVariant() const {
  return (m_scannerType == 3 || m_scannerType == 21) && m_frameRate == 30;
}

bool MScannerProperties::IsInvertedVariant() const {
  return (m_scannerType == 3 || m_scannerType == 19) && m_orientation == 1;
}

// The two variants can overlap: type 3 at rate 30 with orientation 1 is both. Type 19 at rate 30
// with orientation 0 is still plain, because the 30 Hz test covers only types 3 and 21.
bool MScannerProperties::IsPlainDigital() const {
  return IsDigitalType() && !IsDigital30HzVariant() && !IsInvertedVariant();
}

bool MScannerProperties::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kPropertiesClass);
  // An unsupported version is refused before any field is touched.
  if (version < 1 || version > kClassVersion) return false;
  bool ok = filer.ReadLong(&m_firstLine);
  // The call stands left of && here and below so that it runs even after an earlier failure. A
  // false result can therefore leave some fields replaced.
  ok = filer.ReadLong(&m_numActiveLine) && ok;
  ok = filer.ReadLong(&m_laserType) && ok;
  ok = filer.ReadLong(&m_frameRate) && ok;
  ok = m_fgProfile.ReadBinary(filer) && ok;
  ok = filer.ReadLong(&m_lensType) && ok;
  ok = filer.ReadLong(&m_scannerType) && ok;
  ok = m_autoJoint.ReadBinary(filer) && ok;
  ok = filer.ReadBool(&m_hasTransfo) && ok;
  ok = m_guid.ReadBinary(filer) && ok;
  ok = m_info.ReadBinary(filer) && ok;
  filer.ReadDouble(&m_sigma);
  ok = m_updateInfo.ReadBinary(filer) && ok;
  ok = m_serial.ReadBinary(filer) && ok;
  // Uses the laser and scanner types just read, so it must stay below those reads. It supplies the
  // two settings that older records lack: a version 3 record with laser type 2, scanner type 2 and
  // lens type 1 gets orientation 1 and noise reduction on; with lens type 0 it gets orientation 0
  // and noise reduction still on.
  const bool brio = m_laserType == 2 && m_scannerType == 2;
  if (version >= 4) {
    ok = filer.ReadLong(&m_orientation) && ok;
  } else {
    m_orientation = brio && m_lensType == 1 ? 1 : 0;
  }
  // A version 4 record stores its orientation but still has noise reduction derived.
  if (version >= 5) {
    ok = filer.ReadBool(&m_noiseReduction) && ok;
  } else {
    m_noiseReduction = brio;
  }
  return ok;
}

// Writes the newest layout, with orientation and noise reduction at the end, where ReadBinary
// expects them from versions 4 and 5 on.
bool MScannerProperties::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kPropertiesClass, kClassVersion);
  ok = filer.WriteLong(m_firstLine) && ok;
  ok = filer.WriteLong(m_numActiveLine) && ok;
  ok = filer.WriteLong(m_laserType) && ok;
  ok = filer.WriteLong(m_frameRate) && ok;
  ok = m_fgProfile.WriteBinary(filer) && ok;
  ok = filer.WriteLong(m_lensType) && ok;
  ok = filer.WriteLong(m_scannerType) && ok;
  ok = m_autoJoint.WriteBinary(filer) && ok;
  ok = filer.WriteBool(m_hasTransfo) && ok;
  ok = m_guid.WriteBinary(filer) && ok;
  ok = m_info.WriteBinary(filer) && ok;
  filer.WriteDouble(m_sigma);
  ok = m_updateInfo.WriteBinary(filer) && ok;
  ok = m_serial.WriteBinary(filer) && ok;
  ok = filer.WriteLong(m_orientation) && ok;
  ok = filer.WriteBool(m_noiseReduction) && ok;
  return ok;
}

bool MScannerProperties::ReadTagged(MFilerTagged& filer, const MString& tag,
                                    const MScannerProperties& deflt) {
  // When the group itself is missing the lambda never runs, so the object keeps its values and
  // deflt is not applied.
  return ReadGroup(filer, tag, [&] {
    LONG version = 0;
    bool ok = filer.ReadLong(_T("Version"), &version, 0);
    ok = filer.ReadLong(_T("ScannerType"), &m_scannerType, 0) && ok;
    ok = filer.ReadString(_T("Serial"), &m_serial, MString()) && ok;
    const bool guid = ReadGroup(filer, _T("Guid"), [&] {
      return m_guid.ReadImpTagged(filer, deflt.m_guid);
    });
    // Also covers a group that was found but failed to read: whatever the attempt left in the GUID
    // is replaced by the default.
    if (!guid) m_guid = deflt.m_guid;
    ok = guid && ok;
    ok = filer.ReadString(_T("Info"), &m_info, MString()) && ok;
    ok = filer.ReadString(_T("UpdateInfo"), &m_updateInfo, MString()) && ok;
    ok = filer.ReadDouble(_T("Sigma"), &m_sigma, 0.0) && ok;
    ok = filer.ReadLong(_T("FirstLine"), &m_firstLine, 0) && ok;
    ok = filer.ReadLong(_T("NumActiveLine"), &m_numActiveLine, 0) && ok;
    ok = filer.ReadLong(_T("LensType"), &m_lensType, 0) && ok;
    ok = filer.ReadLong(_T("LaserType"), &m_laserType, 0) && ok;
    ok = filer.ReadLong(_T("FrameRate"), &m_frameRate, 0) && ok;
    ok = filer.ReadLong(_T("Orientation"), &m_orientation, 0) && ok;
    ok = filer.ReadBool(_T("NoiseReduction"), &m_noiseReduction, false) && ok;
    ok = filer.ReadBool(_T("HasTransfo"), &m_hasTransfo, false) && ok;
    const bool joint = ReadGroup(filer, _T("AutoJoint"), [&] {
      return m_autoJoint.ReadImpTagged(filer, deflt.m_autoJoint);
    });
    // Same rule as for the GUID: a failed read must not leave a half-filled transform.
    if (!joint) m_autoJoint = deflt.m_autoJoint;
    ok = joint && ok;
    // The fallback is a newly constructed profile, not the one in deflt.
    ok = m_fgProfile.ReadTagged(filer, _T("FGProfile"), MFGProfile()) && ok;
    return ok;
  });
}

bool MScannerProperties::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  // Stops here if the group cannot be opened, so no value lands outside it and no EndGroup is
  // called without its BeginGroup.
  if (!filer.BeginGroup(tag)) return false;
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = filer.WriteLong(_T("ScannerType"), m_scannerType) && ok;
  ok = filer.WriteString(_T("Serial"), m_serial) && ok;
  ok = m_guid.Write(filer, _T("Guid")) && ok;
  ok = filer.WriteString(_T("Info"), m_info) && ok;
  ok = filer.WriteString(_T("UpdateInfo"), m_updateInfo) && ok;
  ok = filer.WriteDouble(_T("Sigma"), m_sigma) && ok;
  ok = filer.WriteLong(_T("FirstLine"), m_firstLine) && ok;
  ok = filer.WriteLong(_T("NumActiveLine"), m_numActiveLine) && ok;
  ok = filer.WriteLong(_T("LensType"), m_lensType) && ok;
  ok = filer.WriteLong(_T("LaserType"), m_laserType) && ok;
  ok = filer.WriteLong(_T("FrameRate"), m_frameRate) && ok;
  ok = filer.WriteLong(_T("Orientation"), m_orientation) && ok;
  ok = filer.WriteBool(_T("NoiseReduction"), m_noiseReduction) && ok;
  ok = filer.WriteBool(_T("HasTransfo"), m_hasTransfo) && ok;
  ok = m_autoJoint.Write(filer, _T("AutoJoint")) && ok;
  ok = m_fgProfile.WriteTagged(filer, _T("FGProfile")) && ok;
  return filer.EndGroup() && ok;
}

void MScannerProperties::Print() const {
  DebugPrintf(_T("Scanner Family: %s\n"), FamilyName(m_scannerType));
  // The cast passes a plain character pointer, which %s needs; a variadic call does not convert an
  // MString by itself.
  DebugPrintf(_T("Serial Number: %s\n"), static_cast<const TCHAR*>(m_serial));
  DebugPrintf(_T("Info: %s\n"), static_cast<const TCHAR*>(m_info));
  DebugPrintf(_T("Update: %s\n"), static_cast<const TCHAR*>(m_updateInfo));
  MString sigma(_T("(unknown)"));
  // -1.0 is the initial value and stands for not known. Other values are scaled by 1000 for
  // display, so 0.025 prints as 25.00 mu.
  if (m_sigma != -1.0) sigma.Format(_T("%.2f mu"), m_sigma * 1000.0);
  DebugPrintf(_T("Sigma: %s\n"), static_cast<const TCHAR*>(sigma));
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("CCD Type: %s\n"), NameOf(m_orientation, _T("Normal"), _T("Inverted")));
  DebugPrintf(_T("Lens Type: %s\n"), NameOf(m_lensType, _T("Normal"), _T("Cylindrical")));
  DebugPrintf(_T("Number of channels: %d\n"), ChannelCount(m_scannerType));
  DebugPrintf(_T("Laser Type: %s\n"), LaserTypeName(m_laserType));
  DebugPrintf(_T("Frame Rate: %d\n"), m_frameRate);
  DebugPrintf(_T("Noise Reduction: %s\n\n"), m_noiseReduction ? _T("ON") : _T("OFF"));
  DebugPrintf(_T("\n"));
  MString rows;
  // Collects rows 0 to 2 in one string, with a tab before the second and third, so the transform
  // goes out in a single call.
  for (int r = 0; r < 3; ++r) {
    MString row;
    row.Format(_T("%s(%10f, %10f, %10f, %10f)"), r == 0 ? _T("") : _T("\t"), m_autoJoint(r, 0),
               m_autoJoint(r, 1), m_autoJoint(r, 2), m_autoJoint(r, 3));
    rows += row;
  }
  DebugPrintf(_T("Reference to Autojoint transform: %s\n\n"), static_cast<const TCHAR*>(rows));
  DebugPrintf(_T("First active line: %i\n"), m_firstLine);
  DebugPrintf(_T("Active line count: %i\n\n"), m_numActiveLine);
  DebugPrintf(_T("Frame Grabber profile:\n"));
  m_fgProfile.Print();
}
