/*
 * Keeps the pose of one measurement, with a laser-plane pose added by the derived record, and
 * saves and loads both as versioned binary data and as named groups. A fresh or reset record holds
 * NaN transforms and StatusNoData, so a pose counts only together with its status. Binary loading
 * fills a temporary copy and assigns it at the end, while tagged loading writes straight into the
 * members and takes substitutes from a default record. Writers and readers must keep the same
 * field order, because the binary form carries no field names.
 */
#include "framework/scandata/mpositioninfo.h"

#include <limits>

#include "framework/math/marrayfiler.h"

namespace {

// NaN spreads through sums and products, so a pose used before it was set shows in the result
// instead of passing for a zero or identity pose. NaN also compares unequal to itself, so
// comparing elements with this transform cannot tell whether a pose is set; the status field does
// that.
MTransform3D MakeUnsetTransform() {
  MTransform3D t(false);
  double* m = t.GetData();
  for (int i = 0; i < 16; ++i) m[i] = std::numeric_limits<double>::quiet_NaN();
  return t;
}

// Versions 1 and 2 stored a yes/no flag instead of a status, so only these two values can come
// from such data.
DWORD DerivativesStatusFromFlag(bool set) { return set ? StatusValid : StatusNoData; }

// The attitude under "AttitudeSize" and "Attitude0", "Attitude1" ...: emptied (grow-by 100),
// then the elements appended up to the stored count, or until the first missing one when
// there is none; false at the first failed element.
bool ReadAttitudeTagged(MFilerTagged& filer, MPositionInfo::MAttitudeArray& attitude) {
  const MString tag(_T("Attitude"));
  const MPositionInfo::MAttitudeElement deflt;
  attitude.SetSize(0);
  attitude.SetGrowBy(100);
  LONG n = 0;
  // The fallback count is the largest signed 32-bit value, so without a stored size the loop runs
  // on until an element fails to read. The elements appended before that stay in the array
  // although the result is false.
  filer.ReadLong(tag + _T("Size"), &n, 2147483647);
  for (int i = 0; i < n; ++i) {
    MPositionInfo::MAttitudeElement element;
    if (!element.Read(filer, marray_filer::ElementTag(tag, i), deflt)) return false;
    // Storage grows only when index i has reached the capacity, so an array that kept its storage
    // from earlier use is refilled in place. The count is raised before the assignment because
    // element i must already lie inside the array.
    if (i == attitude.GetCapacity()) attitude.Grow(i + 1);
    attitude.SetSize(i + 1);
    attitude[i] = element;
  }
  return true;
}

}  // namespace

// MAttitudeElement

bool MPositionInfo::MAttitudeElement::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  return filer.WriteDouble(Value) && filer.WriteULong(Status);
}

// Reads straight into the members, so a failed Status read leaves the new Value beside the old
// Status.
bool MPositionInfo::MAttitudeElement::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  return filer.ReadDouble(&Value) && filer.ReadULong(&Status);
}

bool MPositionInfo::MAttitudeElement::WriteImpTagged(MFilerTagged& filer) const {
  if (!filer.WriteDouble(_T("Value"), Value)) return false;
  return filer.WriteULong(_T("Status"), Status);
}

bool MPositionInfo::MAttitudeElement::ReadImpTagged(MFilerTagged& filer,
                                                    const MAttitudeElement& deflt) {
  if (!filer.ReadDouble(_T("Value"), &Value, deflt.Value)) return false;
  return filer.ReadULong(_T("Status"), &Status, deflt.Status);
}

bool MPositionInfo::MAttitudeElement::Write(MFilerTagged& filer, const MString& tag) const {
  // The three results are kept apart and combined at the end, because joining the calls with &&
  // would skip EndGroup after a failed body and leave the group open.
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

bool MPositionInfo::MAttitudeElement::Read(MFilerTagged& filer, const MString& tag,
                                           const MAttitudeElement& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool body = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that it runs even when the body failed; with the operands swapped, a
  // failed body would leave the filer inside this group.
  return filer.EndGroup() && body;
}

// MPositionInfo

const MTransform3D& MPositionInfo::GetUnsetTransform() {
  // Built once, on the first call, and shared by all later callers through the reference.
  static const MTransform3D unset = MakeUnsetTransform();
  return unset;
}

MPositionInfo::MPositionInfo() { Reset(); }

// Assignment sets every field, so no Reset is needed first. A new field must be added to
// operator=, or copies made here and the temporary records of ReadBinary will lose it.
MPositionInfo::MPositionInfo(const MPositionInfo& src) { *this = src; }

MPositionInfo& MPositionInfo::operator=(const MPositionInfo& src) {
  // Keeps Attitude.Copy from being handed its own array as the source.
  if (&src == this) return *this;
  Index = src.Index;
  MachineLocationStatus = src.MachineLocationStatus;
  MachineLocation = src.MachineLocation;
  Okay = src.Okay;
  DerivativesStatus = src.DerivativesStatus;
  Velocity = src.Velocity;
  Acceleration = src.Acceleration;
  Orientation = src.Orientation;
  AngularVelocity = src.AngularVelocity;
  AngularAcceleration = src.AngularAcceleration;
  Attitude.Copy(src.Attitude, true);
  return *this;
}

void MPositionInfo::Reset() {
  Index = -1;
  MachineLocationStatus = StatusNoData;
  MachineLocation = GetUnsetTransform();
  Okay = false;
  ResetDerivatives(StatusNoData);
}

void MPositionInfo::ResetDerivatives(DWORD status) {
  DerivativesStatus = status;
  Velocity = MPoint3D();
  Acceleration = MPoint3D();
  Orientation = MQuaternion();
  AngularVelocity = MQuaternion();
  AngularAcceleration = MQuaternion();
  Attitude.SetSize(0);
}

// Attitude is not touched: values already there survive this call. To drop them, call
// ResetDerivatives before this method, not after it, since it also zeroes the derivatives.
void MPositionInfo::SetDerivatives(const MPoint3D& velocity, const MPoint3D& acceleration,
                                   const MQuaternion& orientation,
                                   const MQuaternion& angularVelocity,
                                   const MQuaternion& angularAcceleration, DWORD status) {
  Velocity = velocity;
  Acceleration = acceleration;
  Orientation = orientation;
  AngularVelocity = angularVelocity;
  AngularAcceleration = angularAcceleration;
  DerivativesStatus = status;
}

void MPositionInfo::SetMachineLocation(const MTransform3D& location, DWORD status) {
  MachineLocation = location;
  MachineLocationStatus = status;
}

// The status of the location follows the transform here, although it is declared before it;
// ReadFields relies on this order. With two attitude values the record takes 296 + 2 x 13 = 322
// bytes.
bool MPositionInfo::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  return filer.WriteLong(Index) && MachineLocation.WriteBinary(filer) &&
         filer.WriteULong(MachineLocationStatus) && filer.WriteBool(Okay) &&
         filer.WriteULong(DerivativesStatus) && Velocity.WriteBinary(filer) &&
         Acceleration.WriteBinary(filer) && Orientation.WriteBinary(filer) &&
         AngularVelocity.WriteBinary(filer) && AngularAcceleration.WriteBinary(filer) &&
         WriteArrayBinary(filer, Attitude);
}

bool MPositionInfo::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 3) return false;
  // The fields are read into a copy, so the early return on failure leaves this record as it was.
  // Starting from the current values also means that a field absent from an older version keeps
  // its present content.
  MPositionInfo read(*this);
  if (!read.ReadFields(filer, version)) return false;
  *this = read;
  return true;
}

bool MPositionInfo::ReadFields(MFiler& filer, BYTE version) {
  if (!filer.ReadLong(&Index) || !MachineLocation.ReadBinary(filer) ||
      !filer.ReadULong(&MachineLocationStatus) || !filer.ReadBool(&Okay)) {
    return false;
  }
  // Version 3 holds a full status word here and older versions a single flag. Taking the wrong
  // branch would shift every read that follows.
  if (version == 3) {
    if (!filer.ReadULong(&DerivativesStatus)) return false;
  } else {
    bool set = false;
    if (!filer.ReadBool(&set)) return false;
    DerivativesStatus = DerivativesStatusFromFlag(set);
  }
  if (!Velocity.ReadBinary(filer) || !Acceleration.ReadBinary(filer) ||
      !Orientation.ReadBinary(filer) || !AngularVelocity.ReadBinary(filer) ||
      !AngularAcceleration.ReadBinary(filer)) {
    return false;
  }
  // Version 1 ends before the attitude list, so nothing more may be read, and Attitude stays as it
  // was in the record.
  return version == 1 || ReadArrayBinary(filer, Attitude);
}

bool MPositionInfo::WriteImpTagged(MFilerTagged& filer) const {
  filer.WriteULong(_T("Version"), kClassVersion.GetVersion());
  return filer.WriteLong(_T("Index"), Index) &&
         MachineLocation.Write(filer, _T("MachineLocation")) &&
         filer.WriteULong(_T("MachineLocationStatus"), MachineLocationStatus) &&
         filer.WriteBool(_T("Okay"), Okay) &&
         filer.WriteULong(_T("DerivativesStatus"), DerivativesStatus) &&
         Velocity.Write(filer, _T("Velocity")) && Acceleration.Write(filer, _T("Acceleration")) &&
         Orientation.Write(filer, _T("Orientation")) &&
         AngularVelocity.Write(filer, _T("AngularVelocity")) &&
         AngularAcceleration.Write(filer, _T("AngularAcceleration")) &&
         WriteArrayTagged(filer, _T("Attitude"), Attitude);
}

// Works directly on the members: when a step fails, the fields before it already hold new values
// and those after it still hold the old ones.
bool MPositionInfo::ReadImpTagged(MFilerTagged& filer, const MPositionInfo& deflt) {
  ULONG version = 0;
  // Data without a "Version" entry is taken as version 2, which leads to the "DerivativesSet" flag
  // below.
  filer.ReadULong(_T("Version"), &version, 2);
  if (version > 3) return false;
  if (!filer.ReadLong(_T("Index"), &Index, deflt.Index) ||
      !MachineLocation.Read(filer, _T("MachineLocation"), deflt.MachineLocation) ||
      !filer.ReadULong(_T("MachineLocationStatus"), &MachineLocationStatus,
                       deflt.MachineLocationStatus) ||
      !filer.ReadBool(_T("Okay"), &Okay, deflt.Okay)) {
    return false;
  }
  if (version == 3) {
    filer.ReadULong(_T("DerivativesStatus"), &DerivativesStatus, deflt.DerivativesStatus);
  } else {
    bool set = false;
    const bool ok = filer.ReadBool(_T("DerivativesSet"), &set, false);
    // The status is set before ok is tested, so a missing flag leaves StatusNoData and not the
    // status from before the read.
    DerivativesStatus = DerivativesStatusFromFlag(set);
    if (!ok) return false;
  }
  return Velocity.Read(filer, _T("Velocity"), deflt.Velocity) &&
         Acceleration.Read(filer, _T("Acceleration"), deflt.Acceleration) &&
         Orientation.Read(filer, _T("Orientation"), deflt.Orientation) &&
         AngularVelocity.Read(filer, _T("AngularVelocity"), deflt.AngularVelocity) &&
         AngularAcceleration.Read(filer, _T("AngularAcceleration"), deflt.AngularAcceleration) &&
         ReadAttitudeTagged(filer, Attitude);
}

bool MPositionInfo::Write(MFilerTagged& filer, const MString& tag) const {
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

bool MPositionInfo::Read(MFilerTagged& filer, const MString& tag, const MPositionInfo& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool body = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && body;
}

// MPositionInfoScanning

MPositionInfoScanning::MPositionInfoScanning() { ResetLaserPlaneLocation(); }

MPositionInfoScanning::MPositionInfoScanning(const MPositionInfo& base) : MPositionInfo(base) {
  ResetLaserPlaneLocation();
}

// Hides the base method and is not virtual: called through an MPositionInfo reference, Reset
// clears the base part only and the laser-plane pose remains.
void MPositionInfoScanning::Reset() {
  MPositionInfo::Reset();
  ResetLaserPlaneLocation();
}

void MPositionInfoScanning::ResetLaserPlaneLocation() {
  LaserPlaneLocationStatus = StatusNoData;
  LaserPlaneLocation = GetUnsetTransform();
}

// Stores the finished pose as given. A later SetMachineLocation does not update it, so the caller
// has to compute and set it again.
void MPositionInfoScanning::SetLaserPlaneLocation(const MTransform3D& location, DWORD status) {
  LaserPlaneLocation = location;
  LaserPlaneLocationStatus = status;
}

// The base record brings its own version byte, so the data starts with 1 and then 3. The total for
// two attitude values is 430 + 26 = 456 bytes.
bool MPositionInfoScanning::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  return MPositionInfo::WriteBinary(filer) && LaserPlaneLocation.WriteBinary(filer) &&
         filer.WriteULong(LaserPlaneLocationStatus);
}

bool MPositionInfoScanning::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  MPositionInfoScanning read(*this);
  if (!read.MPositionInfo::ReadBinary(filer) || !read.LaserPlaneLocation.ReadBinary(filer) ||
      !filer.ReadULong(&read.LaserPlaneLocationStatus)) {
    return false;
  }
  *this = read;
  return true;
}

bool MPositionInfoScanning::WriteImpTagged(MFilerTagged& filer) const {
  // The qualified name is essential: a plain Write would be this class's own, which calls
  // WriteImpTagged again and would recurse without end.
  return MPositionInfo::Write(filer, _T("PositionInfo")) &&
         LaserPlaneLocation.Write(filer, _T("LaserPlaneLocation")) &&
         filer.WriteULong(_T("LaserPlaneLocationStatus"), LaserPlaneLocationStatus);
}

bool MPositionInfoScanning::ReadImpTagged(MFilerTagged& filer,
                                          const MPositionInfoScanning& deflt) {
  // The base call sees only the base part of deflt and assigns only the base part of this record.
  // If the "PositionInfo" group is missing, the chain stops here and the laser-plane fields keep
  // their earlier values.
  return MPositionInfo::Read(filer, _T("PositionInfo"), deflt) &&
         LaserPlaneLocation.Read(filer, _T("LaserPlaneLocation"), deflt.LaserPlaneLocation) &&
         filer.ReadULong(_T("LaserPlaneLocationStatus"), &LaserPlaneLocationStatus,
                         deflt.LaserPlaneLocationStatus);
}

bool MPositionInfoScanning::Write(MFilerTagged& filer, const MString& tag) const {
  const bool begun = filer.BeginGroup(tag);
  const bool body = WriteImpTagged(filer);
  const bool ended = filer.EndGroup();
  return begun && body && ended;
}

bool MPositionInfoScanning::Read(MFilerTagged& filer, const MString& tag,
                                 const MPositionInfoScanning& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool body = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && body;
}
