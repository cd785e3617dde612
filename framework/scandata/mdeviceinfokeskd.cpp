/*
 * Loads and stores the settings of one scanner part and one channel part, in a current layout and
 * an older flat one. Version 2 hands the work to the two parts, scanner first, in both the binary
 * and the tagged form. Version 1 is a single list in which scanner and channel values are
 * interleaved, so the version 1 methods here spread it over the members of both parts. The version
 * found in the input picks the path; the flat layout is still written in binary, through
 * WriteBinaryVersion1, but not in tagged form.
 */
#include "framework/scandata/mdeviceinfokeskd.h"

#include "framework/scandata/mdeviceinfoarrays.h"

namespace {

// Both binary writers pass this same name, so the version number alone tells the flat record from
// the two-part one.
const TCHAR kDeviceInfoKeskDClass[] = _T("MDeviceInfoKeskD");

// The values the flat record writes for its dropped items.
constexpr int kKeskDDroppedTableSize = 1024;
constexpr USHORT kKeskDDroppedTableValue = 1024;

}  // namespace

// Here the version covers the outer layout only; in version 2 the scanner and channel records
// carry versions of their own.
bool MDeviceInfoKeskD::ReadBinary(MFiler& filer) {
  switch (filer.ReadVersion(kDeviceInfoKeskDClass)) {
    case 1:
      return ReadBinaryVersion1(filer);
    case 2: {
      // The scanner result is kept aside so that the channel is read even if the scanner failed.
      // The order must stay that of WriteBinary.
      const bool ok = m_scanner.ReadBinary(filer);
      return m_channel.ReadBinary(filer) && ok;
    }
    default:
      // An unknown version leaves both parts as they were.
      return false;
  }
}

bool MDeviceInfoKeskD::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kDeviceInfoKeskDClass, kClassVersion);
  ok = m_scanner.WriteBinary(filer) && ok;
  return m_channel.WriteBinary(filer) && ok;
}

// Reads what follows the version, which ReadBinary has already consumed. The flat record has no
// skip count, spot-laser, DLPC or range values, nor IntensityOffset, so those members keep what
// they held before the call; set defaults first if old values must not survive.
bool MDeviceInfoKeskD::ReadBinaryVersion1(MFiler& filer) {
  MDeviceInfoDigitalScanner& s = m_scanner;
  MDeviceInfoDigitalChannel& c = m_channel;
  bool ok = s.SensorInfo.ReadBinary(filer);
  ok = s.SensorIP.ReadBinary(filer) && ok;
  ok = filer.ReadUShort(&c.VideoWin_x1) && ok;
  ok = filer.ReadUShort(&c.VideoWin_y1) && ok;
  ok = filer.ReadUShort(&c.VideoWin_W) && ok;
  ok = filer.ReadUShort(&c.VideoWin_H) && ok;
  ok = deviceinfo_arrays::ReadBinary(filer, c.IntensityLUT) && ok;
  // The list holds addresses, so the loop fills the members themselves, in record order.
  for (BYTE* b : {&c.IntensityGain0, &c.IntensityGain1, &c.IntensityGain2, &c.IntensityGain3}) {
    ok = filer.ReadByte(b) && ok;
  }
  ok = filer.ReadBool(&c.IntensityLowLight) && ok;
  ok = filer.ReadULong(&c.IntergrationTime) && ok;
  ok = filer.ReadULong(&c.RowDelay) && ok;
  ok = filer.ReadULong(&c.FrameDelay) && ok;
  for (BYTE* b : {&c.SubsamplMode, &c.SubsamplHSub, &c.SubsamplVSub, &c.SubsamplHAvr,
                  &c.SubsamplVAvr}) {
    ok = filer.ReadByte(b) && ok;
  }
  // Two items without a member, a byte and a ULONG, lie between the subsampling and trigger
  // values. They are read only to reach what follows, but unlike the discards in the scanner
  // record their results count towards ok.
  BYTE droppedByte = 0;
  ULONG droppedLong = 0;
  ok = filer.ReadByte(&droppedByte) && ok;
  ok = filer.ReadULong(&droppedLong) && ok;
  ok = filer.ReadBool(&s.TrigrActiveState) && ok;
  // Both delays come first and then both widths, unlike in the tagged list.
  for (ULONG* u : {&s.TrigrSinglePulseDelay, &s.TrigrRepeatPulseDelay, &s.TrigrSinglePulseWidth,
                   &s.TrigrRepeatPulseWidth, &s.TrigrRepeatPulseCount}) {
    ok = filer.ReadULong(u) && ok;
  }
  ok = filer.ReadUShort(&c.LaserPower) && ok;
  // A table lies between the laser power and its linearisation table; it is read into a local and
  // lost when the method returns.
  MArray<USHORT> droppedTable;
  ok = deviceinfo_arrays::ReadBinary(filer, droppedTable) && ok;
  ok = deviceinfo_arrays::ReadBinary(filer, c.LaserPowerLinearizTable) && ok;
  ok = filer.ReadBool(&c.HWImgComprEnabled) && ok;
  ok = filer.ReadByte(&c.HWImgComprMethod) && ok;
  ok = filer.ReadByte(&c.HWImgComprFixedThreshold) && ok;
  ok = filer.ReadByte(&c.HWImgComprDynamicThreshold) && ok;
  ok = filer.ReadULong(&c.HWImgComprMaxSegmentWidth) && ok;
  ok = filer.ReadByte(&c.HWImgComprMaxSegmentsPerLine) && ok;
  // A scanner value in the midst of channel values: the position belongs to the format and must
  // not be regrouped.
  ok = filer.ReadULong(&s.FPGA_CounterPrescaller) && ok;
  ok = filer.ReadBool(&c.DROIEnabled) && ok;
  ok = filer.ReadULong(&c.DROISkippedFrames) && ok;
  return ok;
}

// Must stay in step with ReadBinaryVersion1, item by item. Values the flat record has no place
// for, such as the skip count and the laser power range, are lost in this form.
bool MDeviceInfoKeskD::WriteBinaryVersion1(MFiler& filer) const {
  const MDeviceInfoDigitalScanner& s = m_scanner;
  const MDeviceInfoDigitalChannel& c = m_channel;
  bool ok = filer.WriteVersion(kDeviceInfoKeskDClass, 1);
  // The 1 asks for string version 1, whereas the scanner's own WriteBinary passes no string
  // version.
  ok = s.SensorInfo.WriteBinary(filer, 1) && ok;
  ok = s.SensorIP.WriteBinary(filer, 1) && ok;
  for (USHORT v : {c.VideoWin_x1, c.VideoWin_y1, c.VideoWin_W, c.VideoWin_H}) {
    ok = filer.WriteUShort(v) && ok;
  }
  ok = deviceinfo_arrays::WriteBinary(filer, c.IntensityLUT) && ok;
  for (BYTE b : {c.IntensityGain0, c.IntensityGain1, c.IntensityGain2, c.IntensityGain3}) {
    ok = filer.WriteByte(b) && ok;
  }
  ok = filer.WriteBool(c.IntensityLowLight) && ok;
  for (ULONG u : {c.IntergrationTime, c.RowDelay, c.FrameDelay}) ok = filer.WriteULong(u) && ok;
  for (BYTE b : {c.SubsamplMode, c.SubsamplHSub, c.SubsamplVSub, c.SubsamplHAvr, c.SubsamplVAvr}) {
    ok = filer.WriteByte(b) && ok;
  }
  // Fills the places of the two items that ReadBinaryVersion1 discards.
  ok = filer.WriteBool(false) && ok;
  ok = filer.WriteULong(0) && ok;
  ok = filer.WriteBool(s.TrigrActiveState) && ok;
  for (ULONG u : {s.TrigrSinglePulseDelay, s.TrigrRepeatPulseDelay, s.TrigrSinglePulseWidth,
                  s.TrigrRepeatPulseWidth, s.TrigrRepeatPulseCount}) {
    ok = filer.WriteULong(u) && ok;
  }
  ok = filer.WriteUShort(c.LaserPower) && ok;
  // Stands in for the discarded table with 1024 entries, each holding 1024, so that the
  // linearisation table after it is found in its place.
  ok = deviceinfo_arrays::WriteBinary(
           filer, deviceinfo_arrays::Filled(kKeskDDroppedTableSize, kKeskDDroppedTableValue)) && ok;
  ok = deviceinfo_arrays::WriteBinary(filer, c.LaserPowerLinearizTable) && ok;
  ok = filer.WriteBool(c.HWImgComprEnabled) && ok;
  ok = filer.WriteByte(c.HWImgComprMethod) && ok;
  ok = filer.WriteByte(c.HWImgComprFixedThreshold) && ok;
  ok = filer.WriteByte(c.HWImgComprDynamicThreshold) && ok;
  ok = filer.WriteULong(c.HWImgComprMaxSegmentWidth) && ok;
  ok = filer.WriteByte(c.HWImgComprMaxSegmentsPerLine) && ok;
  ok = filer.WriteULong(s.FPGA_CounterPrescaller) && ok;
  ok = filer.WriteBool(c.DROIEnabled) && ok;
  ok = filer.WriteULong(c.DROISkippedFrames) && ok;
  return ok;
}

// With no group, both parts are replaced by those of deflt and the result is false. Once the group
// is open, the version decides how much of deflt is used.
bool MDeviceInfoKeskD::ReadTagged(MFilerTagged& filer, const MString& tag,
                                  const MDeviceInfoKeskD& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  // The fallback is 1 as well, so a group without a Version value is taken as the flat list.
  LONG version = 1;
  bool ok = filer.ReadLong(_T("Version"), &version, 1);
  if (version == 2) {
    // Each part gets its own half of deflt. If ScannerSettings is missing, the scanner takes its
    // defaults and ok turns false, but the channel is still read.
    ok = m_scanner.ReadTagged(filer, _T("ScannerSettings"), deflt.m_scanner) && ok;
    ok = m_channel.ReadTagged(filer, _T("ChannelSettings"), deflt.m_channel) && ok;
  } else if (version == 1) {
    ok = ReadTaggedVersion1(filer, deflt) && ok;
  } else {
    // With Version 3, for example, neither part changes and deflt is not applied, yet the group is
    // still closed below.
    ok = false;
  }
  return filer.EndGroup() && ok;
}

// Writes the two-part layout only, using the subgroup names that ReadTagged looks for under
// version 2.
bool MDeviceInfoKeskD::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = m_scanner.WriteTagged(filer, _T("ScannerSettings")) && ok;
  ok = m_channel.WriteTagged(filer, _T("ChannelSettings")) && ok;
  return filer.EndGroup() && ok;
}

// Called with the group already open; ReadTagged closes it. Members without a tag in this list,
// such as TrigrSkipCount and the DLPC values, are not set from deflt but keep what they held.
bool MDeviceInfoKeskD::ReadTaggedVersion1(MFilerTagged& f, const MDeviceInfoKeskD& deflt) {
  MDeviceInfoDigitalScanner& s = m_scanner;
  MDeviceInfoDigitalChannel& c = m_channel;
  const MDeviceInfoDigitalScanner& ds = deflt.m_scanner;
  const MDeviceInfoDigitalChannel& dc = deflt.m_channel;
  bool ok = f.ReadString(_T("SensorInfo"), &s.SensorInfo, ds.SensorInfo);
  ok = f.ReadString(_T("SensorIP"), &s.SensorIP, ds.SensorIP) && ok;
  ok = f.ReadUShort(_T("VideoWin_x1"), &c.VideoWin_x1, dc.VideoWin_x1) && ok;
  ok = f.ReadUShort(_T("VideoWin_y1"), &c.VideoWin_y1, dc.VideoWin_y1) && ok;
  ok = f.ReadUShort(_T("VideoWin_W"), &c.VideoWin_W, dc.VideoWin_W) && ok;
  ok = f.ReadUShort(_T("VideoWin_H"), &c.VideoWin_H, dc.VideoWin_H) && ok;
  // The array reads are given no default, unlike the scalar reads around them.
  ok = deviceinfo_arrays::ReadTagged(f, _T("IntensityLUT"), c.IntensityLUT) && ok;
  ok = f.ReadByte(_T("IntensityGain0"), &c.IntensityGain0, dc.IntensityGain0) && ok;
  ok = f.ReadByte(_T("IntensityGain1"), &c.IntensityGain1, dc.IntensityGain1) && ok;
  ok = f.ReadByte(_T("IntensityGain2"), &c.IntensityGain2, dc.IntensityGain2) && ok;
  ok = f.ReadByte(_T("IntensityGain3"), &c.IntensityGain3, dc.IntensityGain3) && ok;
  ok = f.ReadBool(_T("IntensityLowLight"), &c.IntensityLowLight, dc.IntensityLowLight) && ok;
  ok = f.ReadULong(_T("IntergrationTime"), &c.IntergrationTime, dc.IntergrationTime) && ok;
  ok = f.ReadULong(_T("RowDelay"), &c.RowDelay, dc.RowDelay) && ok;
  ok = f.ReadULong(_T("FrameDelay"), &c.FrameDelay, dc.FrameDelay) && ok;
  ok = f.ReadByte(_T("SubsamplMode"), &c.SubsamplMode, dc.SubsamplMode) && ok;
  ok = f.ReadByte(_T("SubsamplHSub"), &c.SubsamplHSub, dc.SubsamplHSub) && ok;
  ok = f.ReadByte(_T("SubsamplVSub"), &c.SubsamplVSub, dc.SubsamplVSub) && ok;
  ok = f.ReadByte(_T("SubsamplHAvr"), &c.SubsamplHAvr, dc.SubsamplHAvr) && ok;
  ok = f.ReadByte(_T("SubsamplVAvr"), &c.SubsamplVAvr, dc.SubsamplVAvr) && ok;
  ok = f.ReadBool(_T("TrigrActiveState"), &s.TrigrActiveState, ds.TrigrActiveState) && ok;
  ok = f.ReadULong(_T("TrigrSinglePulseDelay"), &s.TrigrSinglePulseDelay,
                   ds.TrigrSinglePulseDelay) && ok;
  ok = f.ReadULong(_T("TrigrSinglePulseWidth"), &s.TrigrSinglePulseWidth,
                   ds.TrigrSinglePulseWidth) && ok;
  ok = f.ReadULong(_T("TrigrRepeatPulseDelay"), &s.TrigrRepeatPulseDelay,
                   ds.TrigrRepeatPulseDelay) && ok;
  ok = f.ReadULong(_T("TrigrRepeatPulseWidth"), &s.TrigrRepeatPulseWidth,
                   ds.TrigrRepeatPulseWidth) && ok;
  ok = f.ReadULong(_T("TrigrRepeatPulseCount"), &s.TrigrRepeatPulseCount,
                   ds.TrigrRepeatPulseCount) && ok;
  ok = f.ReadUShort(_T("LaserPower"), &c.LaserPower, dc.LaserPower) && ok;
  // The table is read into a local and dropped. Its result is left out of ok, so a failure here
  // does not fail the load, whereas in the binary form it does.
  MArray<USHORT> dropped;
  deviceinfo_arrays::ReadTagged(f, _T("LaserPowerTable"), dropped);
  ok = deviceinfo_arrays::ReadTagged(f, _T("LaserPowerLinearizTable"), c.LaserPowerLinearizTable) &&
       ok;
  ok = f.ReadBool(_T("HWImgComprEnabled"), &c.HWImgComprEnabled, dc.HWImgComprEnabled) && ok;
  ok = f.ReadByte(_T("HWImgComprMethod"), &c.HWImgComprMethod, dc.HWImgComprMethod) && ok;
  ok = f.ReadByte(_T("HWImgComprFixedThreshold"), &c.HWImgComprFixedThreshold,
                  dc.HWImgComprFixedThreshold) && ok;
  ok = f.ReadByte(_T("HWImgComprDynamicThreshold"), &c.HWImgComprDynamicThreshold,
                  dc.HWImgComprDynamicThreshold) && ok;
  ok = f.ReadULong(_T("HWImgComprMaxSegmentWidth"), &c.HWImgComprMaxSegmentWidth,
                   dc.HWImgComprMaxSegmentWidth) && ok;
  ok = f.ReadByte(_T("HWImgComprMaxSegmentsPerLine"), &c.HWImgComprMaxSegmentsPerLine,
                  dc.HWImgComprMaxSegmentsPerLine) && ok;
  ok = f.ReadULong(_T("FPGA_CounterPrescaller"), &s.FPGA_CounterPrescaller,
                   ds.FPGA_CounterPrescaller) && ok;
  ok = f.ReadBool(_T("DROIEnabled"), &c.DROIEnabled, dc.DROIEnabled) && ok;
  ok = f.ReadULong(_T("DROISkippedFrames"), &c.DROISkippedFrames, dc.DROISkippedFrames) && ok;
  return ok;
}

void MDeviceInfoKeskD::Print() const {
  m_scanner.Print();
  m_channel.Print();
}
