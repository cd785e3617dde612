/*
 * Stores the Arvo driver and device values as tagged elements behind those of the base classes.
 * Each method lets its base class handle the common part first, then the version, then its own
 * elements, in the same order for reading and writing. Results are combined with the call on the
 * left of "&& ok", so one failed element does not keep the later ones from being processed. A read
 * that returns false may therefore have changed part of the object already.
 */
#include "localisers/ArvoSettings/arvoproperties.h"

namespace {

// A newer version sets newer.
bool ReadVersion(MFilerTagged& filer, ULONG maximum, bool& newer) {
  ULONG version = 0;
  const bool read = filer.ReadULong(_T("Version"), &version, 0);
  // The flag is raised here but not cleared, so a value set earlier, such as by the common part,
  // survives. With maximum 1, a version of 2 sets it and fails the read, while 0 and 1 pass if the
  // element itself was read.
  if (version > maximum) newer = true;
  return read && version <= maximum;
}

}  // namespace

bool MArvoDriverProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDriverProperties& defaults) {
  bool ok = MCommonDriverProperties::ReadContent(filer, defaults);
  // ReadVersion stands before "&& ok" so that it runs, and can report a newer document, even when
  // the common part has failed.
  return ReadVersion(filer, kArvoVersion, newerVersion) && ok;
}

bool MArvoDriverProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDriverProperties::WriteContent(filer);
  return filer.WriteULong(_T("Version"), kArvoVersion) && ok;
}

bool MArvoDeviceProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDeviceProperties& defaults) {
  // Each element's default: the defaults object's when it is an Arvo set, else a fresh set's.
  const auto* arvo = dynamic_cast<const MArvoDeviceProperties*>(&defaults);
  const MArvoDeviceProperties fresh;
  // With defaults of another type the cast yields null and the fresh set steps in, giving for
  // instance -1 for diameter and date and NaN for the two calibration figures. It is a local
  // object that must live as long as this reference.
  const MArvoDeviceProperties& d = arvo ? *arvo : fresh;
  bool ok = MCommonDeviceProperties::ReadContent(filer, defaults);
  ok = ReadVersion(filer, kArvoVersion, newerVersion) && ok;
  // A version that is too new does not end the read: both groups are still gone through, and only
  // the result is false. EndGroup is called only for a group that was opened; if opening fails,
  // the members of that group are not assigned at all.
  if (filer.BeginGroup(_T("ArmInfo"))) {
    ok = filer.ReadString(_T("SerialNo"), &serialNo, d.serialNo) && ok;
    ok = filer.ReadString(_T("FW"), &firmware, d.firmware) && ok;
    ok = filer.ReadULong(_T("NumJoints"), &numJoints, d.numJoints) && ok;
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  if (filer.BeginGroup(_T("ProbeInfo"))) {
    ok = filer.ReadString(_T("Name"), &probeName, d.probeName) && ok;
    ok = filer.ReadDouble(_T("Diameter"), &probeDiameter, d.probeDiameter) && ok;
    ok = filer.ReadString(_T("Type"), &probeType, d.probeType) && ok;
    ok = filer.ReadBool(_T("IsCalibrated"), &isCalibrated, d.isCalibrated) && ok;
    ok = filer.ReadString(_T("Method"), &method, d.method) && ok;
    ok = filer.ReadLong(_T("Date"), &date, d.date) && ok;
    ok = filer.ReadDouble(_T("StdDevError"), &stdDevError, d.stdDevError) && ok;
    ok = filer.ReadDouble(_T("CondNum"), &condNum, d.condNum) && ok;
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  return ok;
}

bool MArvoDeviceProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDeviceProperties::WriteContent(filer);
  // The constant is written, not the number once read, so a set loaded from a version 0 document
  // is saved as version 1.
  ok = filer.WriteULong(_T("Version"), kArvoVersion) && ok;
  ok = filer.BeginGroup(_T("ArmInfo")) && ok;
  ok = filer.WriteString(_T("SerialNo"), serialNo) && ok;
  ok = filer.WriteString(_T("FW"), firmware) && ok;
  ok = filer.WriteULong(_T("NumJoints"), numJoints) && ok;
  ok = filer.EndGroup() && ok;
  ok = filer.BeginGroup(_T("ProbeInfo")) && ok;
  ok = filer.WriteString(_T("Name"), probeName) && ok;
  ok = filer.WriteDouble(_T("Diameter"), probeDiameter) && ok;
  ok = filer.WriteString(_T("Type"), probeType) && ok;
  ok = filer.WriteBool(_T("IsCalibrated"), isCalibrated) && ok;
  ok = filer.WriteString(_T("Method"), method) && ok;
  ok = filer.WriteLong(_T("Date"), date) && ok;
  ok = filer.WriteDouble(_T("StdDevError"), stdDevError) && ok;
  ok = filer.WriteDouble(_T("CondNum"), condNum) && ok;
  return filer.EndGroup() && ok;
}
