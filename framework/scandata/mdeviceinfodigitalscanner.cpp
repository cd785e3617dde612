/*
 * Loads, stores and prints the scanner settings, either as a versioned binary record or as a
 * tagged group. The binary form is positional, so ReadBinary must consume items in the order
 * WriteBinary puts them, with extra steps for what older versions held or lacked. The tagged form
 * names its values and takes fallbacks from a default object; ReadTagged and WriteTagged open and
 * close the group around ReadImpTagged and WriteImpTagged, which do the work. Failures are
 * collected in a flag instead of ending the pass at the first one.
 */
#include "framework/scandata/mdeviceinfodigitalscanner.h"

#include "framework/math/debugprintf.h"

namespace {
// Shared by ReadBinary and WriteBinary so that both pass the same class name with the version.
const TCHAR kDigitalScannerClass[] = _T("MDeviceInfoDigitalScanner");
}

// The version selects the layout: 1 takes both discards and has neither skip count nor spot-laser
// items, 2 discards one ULONG and has the spot-laser items, 3 adds the skip count, and 4 discards
// nothing. A failed read can leave the object partly updated.
bool MDeviceInfoDigitalScanner::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kDigitalScannerClass);
  // Refused before a member is touched, because the layout that follows is not known.
  if (version < 1 || version > kClassVersion) return false;
  bool ok = SensorInfo.ReadBinary(filer);
  // The read stands left of && so that it still runs when ok is already false; with the operands
  // swapped, the first failure would leave the remaining members unread.
  ok = SensorIP.ReadBinary(filer) && ok;
  ok = filer.ReadULong(&FPGA_CounterPrescaller) && ok;
  // This byte has no member, but it must be consumed or the later items would be read from the
  // wrong position. Its result does not enter ok.
  if (version == 1) {
    BYTE dropped = 0;
    filer.ReadByte(&dropped);
  }
  // A version 1 record therefore drops a byte and then this ULONG, in that order.
  if (version <= 3) {
    ULONG dropped = 0;
    filer.ReadULong(&dropped);
  }
  ok = filer.ReadBool(&TrigrActiveState) && ok;
  ok = filer.ReadULong(&TrigrSinglePulseDelay) && ok;
  ok = filer.ReadULong(&TrigrRepeatPulseDelay) && ok;
  ok = filer.ReadULong(&TrigrSinglePulseWidth) && ok;
  ok = filer.ReadULong(&TrigrRepeatPulseWidth) && ok;
  ok = filer.ReadULong(&TrigrRepeatPulseCount) && ok;
  // Tested before the version 2 items although its number is higher, because the skip count lies
  // ahead of them in the record.
  if (version >= 3) ok = filer.ReadULong(&TrigrSkipCount) && ok;
  if (version >= 2) {
    ok = filer.ReadByte(&SpotLaserMode) && ok;
    ok = filer.ReadULong(&SpotLaserAutoMinPower) && ok;
    ok = filer.ReadULong(&SpotLaserAutoMaxPower) && ok;
    ok = filer.ReadULong(&SpotLaserAvrSamples) && ok;
  }
  return ok;
}

// Matches the version 4 path of ReadBinary item by item. Adding an item needs a higher
// kClassVersion and a version test in the reader, or existing records would be misread.
bool MDeviceInfoDigitalScanner::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kDigitalScannerClass, kClassVersion);
  ok = SensorInfo.WriteBinary(filer) && ok;
  ok = SensorIP.WriteBinary(filer) && ok;
  ok = filer.WriteULong(FPGA_CounterPrescaller) && ok;
  ok = filer.WriteBool(TrigrActiveState) && ok;
  ok = filer.WriteULong(TrigrSinglePulseDelay) && ok;
  ok = filer.WriteULong(TrigrRepeatPulseDelay) && ok;
  ok = filer.WriteULong(TrigrSinglePulseWidth) && ok;
  ok = filer.WriteULong(TrigrRepeatPulseWidth) && ok;
  ok = filer.WriteULong(TrigrRepeatPulseCount) && ok;
  ok = filer.WriteULong(TrigrSkipCount) && ok;
  ok = filer.WriteByte(SpotLaserMode) && ok;
  ok = filer.WriteULong(SpotLaserAutoMinPower) && ok;
  ok = filer.WriteULong(SpotLaserAutoMaxPower) && ok;
  ok = filer.WriteULong(SpotLaserAvrSamples) && ok;
  return ok;
}

bool MDeviceInfoDigitalScanner::ReadTagged(MFilerTagged& filer, const MString& tag,
                                           const MDeviceInfoDigitalScanner& deflt) {
  // The object becomes a copy of deflt but the result is false, so a caller can tell defaults from
  // loaded values. EndGroup is not called, as no group was opened.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup is called first so that the group is closed even when a value failed.
  return filer.EndGroup() && ok;
}

bool MDeviceInfoDigitalScanner::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

bool MDeviceInfoDigitalScanner::ReadImpTagged(MFilerTagged& filer,
                                              const MDeviceInfoDigitalScanner& d) {
  bool ok = filer.ReadString(_T("SensorInfo"), &SensorInfo, d.SensorInfo);
  ok = filer.ReadString(_T("SensorIP"), &SensorIP, d.SensorIP) && ok;
  ok = filer.ReadULong(_T("FPGA_CounterPrescaller"), &FPGA_CounterPrescaller,
                       d.FPGA_CounterPrescaller) && ok;
  // Read into a local and dropped: there is no member for it, WriteImpTagged does not write it,
  // and its result does not enter ok.
  ULONG trigrMode = 0;
  filer.ReadULong(_T("TrigrMode"), &trigrMode, 0);
  ok = filer.ReadBool(_T("TrigrActiveState"), &TrigrActiveState, d.TrigrActiveState) && ok;
  ok = filer.ReadULong(_T("TrigrSinglePulseDelay"), &TrigrSinglePulseDelay,
                       d.TrigrSinglePulseDelay) && ok;
  ok = filer.ReadULong(_T("TrigrSinglePulseWidth"), &TrigrSinglePulseWidth,
                       d.TrigrSinglePulseWidth) && ok;
  ok = filer.ReadULong(_T("TrigrRepeatPulseDelay"), &TrigrRepeatPulseDelay,
                       d.TrigrRepeatPulseDelay) && ok;
  ok = filer.ReadULong(_T("TrigrRepeatPulseWidth"), &TrigrRepeatPulseWidth,
                       d.TrigrRepeatPulseWidth) && ok;
  ok = filer.ReadULong(_T("TrigrRepeatPulseCount"), &TrigrRepeatPulseCount,
                       d.TrigrRepeatPulseCount) && ok;
  ok = filer.ReadULong(_T("TrigrSkipCount"), &TrigrSkipCount, d.TrigrSkipCount) && ok;
  ok = filer.ReadByte(_T("SpotLaserMode"), &SpotLaserMode, d.SpotLaserMode) && ok;
  ok = filer.ReadULong(_T("SpotLaserAutoMinPower"), &SpotLaserAutoMinPower,
                       d.SpotLaserAutoMinPower) && ok;
  ok = filer.ReadULong(_T("SpotLaserAutoMaxPower"), &SpotLaserAutoMaxPower,
                       d.SpotLaserAutoMaxPower) && ok;
  ok = filer.ReadULong(_T("SpotLaserAvrSamples"), &SpotLaserAvrSamples, d.SpotLaserAvrSamples) &&
       ok;
  return ok;
}

// Uses the tags ReadImpTagged asks for, apart from TrigrMode. Here each width follows its delay,
// whereas the binary record holds both delays and then both widths.
bool MDeviceInfoDigitalScanner::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteString(_T("SensorInfo"), SensorInfo);
  ok = filer.WriteString(_T("SensorIP"), SensorIP) && ok;
  ok = filer.WriteULong(_T("FPGA_CounterPrescaller"), FPGA_CounterPrescaller) && ok;
  ok = filer.WriteBool(_T("TrigrActiveState"), TrigrActiveState) && ok;
  ok = filer.WriteULong(_T("TrigrSinglePulseDelay"), TrigrSinglePulseDelay) && ok;
  ok = filer.WriteULong(_T("TrigrSinglePulseWidth"), TrigrSinglePulseWidth) && ok;
  ok = filer.WriteULong(_T("TrigrRepeatPulseDelay"), TrigrRepeatPulseDelay) && ok;
  ok = filer.WriteULong(_T("TrigrRepeatPulseWidth"), TrigrRepeatPulseWidth) && ok;
  ok = filer.WriteULong(_T("TrigrRepeatPulseCount"), TrigrRepeatPulseCount) && ok;
  ok = filer.WriteULong(_T("TrigrSkipCount"), TrigrSkipCount) && ok;
  ok = filer.WriteByte(_T("SpotLaserMode"), SpotLaserMode) && ok;
  ok = filer.WriteULong(_T("SpotLaserAutoMinPower"), SpotLaserAutoMinPower) && ok;
  ok = filer.WriteULong(_T("SpotLaserAutoMaxPower"), SpotLaserAutoMaxPower) && ok;
  ok = filer.WriteULong(_T("SpotLaserAvrSamples"), SpotLaserAvrSamples) && ok;
  return ok;
}

void MDeviceInfoDigitalScanner::Print() const {
  // The cast passes a character pointer, since a class object cannot stand for %s in a variable
  // argument list.
  DebugPrintf(_T("%s: %s\n"), _T("SensorInfo"), static_cast<const TCHAR*>(SensorInfo));
  DebugPrintf(_T("%s: %s\n"), _T("SensorIP"), static_cast<const TCHAR*>(SensorIP));
  DebugPrintf(_T("%s: %u\n"), _T("FPGA_CounterPrescaller"), FPGA_CounterPrescaller);
  DebugPrintf(_T("%s: %s\n"), _T("TrigrActiveState"), TrigrActiveState ? _T("true") : _T("false"));
  // Holding the values as ULONG widens the BYTE SpotLaserMode, so one %u format serves the whole
  // table.
  const struct {
    const TCHAR* tag;
    ULONG value;
  } numbers[] = {{_T("TrigrSinglePulseDelay"), TrigrSinglePulseDelay},
                 {_T("TrigrSinglePulseWidth"), TrigrSinglePulseWidth},
                 {_T("TrigrRepeatPulseDelay"), TrigrRepeatPulseDelay},
                 {_T("TrigrRepeatPulseWidth"), TrigrRepeatPulseWidth},
                 {_T("TrigrRepeatPulseCount"), TrigrRepeatPulseCount},
                 {_T("TrigrSkipCount"), TrigrSkipCount},
                 {_T("SpotLaserMode"), SpotLaserMode},
                 {_T("SpotLaserAutoMinPower"), SpotLaserAutoMinPower},
                 {_T("SpotLaserAutoMaxPower"), SpotLaserAutoMaxPower},
                 {_T("SpotLaserAvrSamples"), SpotLaserAvrSamples}};
  for (const auto& n : numbers) DebugPrintf(_T("%s: %u\n"), n.tag, n.value);
}
