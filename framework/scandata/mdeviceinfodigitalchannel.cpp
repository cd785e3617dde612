/*
 * Moves one channel's settings between memory and two stored forms, prints them, and converts
 * laser power and exposure to and from percentages. The binary form has no field names, so its
 * meaning rests on the version byte and on reader and writer keeping the same order. The tagged
 * form finds values by name and takes fallbacks from a default object. Both readers accept data
 * that still holds a laser power table the class no longer keeps. The conversion functions at the
 * end use no channel object: the caller passes the range.
 */
#include "framework/scandata/mdeviceinfodigitalchannel.h"

#include "framework/math/debugprintf.h"
#include "framework/scandata/mdeviceinfoarrays.h"

namespace {

const TCHAR kDigitalChannelClass[] = _T("MDeviceInfoDigitalChannel");

// The value the tagged form writes for the dropped laser power table.
constexpr int kDroppedTableSize = 1024;
constexpr USHORT kDroppedTableValue = 1024;

// Prints the elements in hexadecimal on one line; an empty array prints nothing, not even its tag.
// Up to 20 elements appear in full. From 21 on, only the first ten and the last ten are shown, so
// with n = 21 just index 10 is left out.
template <class T>
void PrintArray(const TCHAR* tag, const MArray<T>& array) {
  const int n = array.GetSize();
  if (n == 0) return;
  DebugPrintf(_T("%s: "), tag);
  auto print = [&](int i) {
    // The last element gets no comma. The cast gives %x the unsigned argument it expects, whatever
    // the element type T is.
    DebugPrintf(i == n - 1 ? _T("%x") : _T("%x, "), static_cast<unsigned>(array[i]));
  };
  if (n >= 21) {
    for (int i = 0; i < 10; ++i) print(i);
    DebugPrintf(_T(" ... "));
    for (int i = n - 10; i < n; ++i) print(i);
  } else {
    for (int i = 0; i < n; ++i) print(i);
  }
  DebugPrintf(_T("\n"));
}

// BYTE and USHORT arguments widen to unsigned here, so one %u format serves the narrow and the
// wide members.
void PrintNumber(const TCHAR* tag, unsigned value) { DebugPrintf(_T("%s: %u\n"), tag, value); }

void PrintBool(const TCHAR* tag, bool value) {
  DebugPrintf(_T("%s: %s\n"), tag, value ? _T("true") : _T("false"));
}

}  // namespace

// Gives the two tables their starting contents. The intensity table is a ramp that rises by one
// every four entries: indexes 0 to 3 give 0, 4 to 7 give 1, and 1023 gives 255, the largest value
// a BYTE holds. The linearization table starts as the identity, entry i holding i.
MDeviceInfoDigitalChannel::MDeviceInfoDigitalChannel()
    : IntensityLUT(kIntensityLutSize), LaserPowerLinearizTable(kLinearizTableSize) {
  for (int i = 0; i < kIntensityLutSize; ++i) IntensityLUT[i] = static_cast<BYTE>(i / 4);
  for (int i = 0; i < kLinearizTableSize; ++i) LaserPowerLinearizTable[i] = static_cast<USHORT>(i);
}

// Assigning a fresh object also replaces both tables, including their length, which a load may
// have changed.
void MDeviceInfoDigitalChannel::SetDefaults() { *this = MDeviceInfoDigitalChannel(); }

// Reads the fields in exactly the order WriteBinary puts them out, with branches for older
// versions. A version outside 1 to kClassVersion returns false before any member changes. After
// that, a failed read does not end the method: the remaining reads still run and the result is
// false, so the members may then be a mix of old and new values.
bool MDeviceInfoDigitalChannel::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kDigitalChannelClass);
  if (version < 1 || version > kClassVersion) return false;
  bool ok = filer.ReadUShort(&VideoWin_x1);
  ok = filer.ReadUShort(&VideoWin_y1) && ok;
  ok = filer.ReadUShort(&VideoWin_W) && ok;
  ok = filer.ReadUShort(&VideoWin_H) && ok;
  // The table brings its own element count, so its length after a load comes from the record and
  // not from kIntensityLutSize.
  ok = deviceinfo_arrays::ReadBinary(filer, IntensityLUT) && ok;
  ok = filer.ReadByte(&IntensityGain0) && ok;
  ok = filer.ReadByte(&IntensityGain1) && ok;
  ok = filer.ReadByte(&IntensityGain2) && ok;
  ok = filer.ReadByte(&IntensityGain3) && ok;
  ok = filer.ReadBool(&IntensityLowLight) && ok;
  ok = filer.ReadULong(&IntergrationTime) && ok;
  ok = filer.ReadULong(&RowDelay) && ok;
  ok = filer.ReadULong(&FrameDelay) && ok;
  ok = filer.ReadByte(&SubsamplMode) && ok;
  ok = filer.ReadByte(&SubsamplHSub) && ok;
  ok = filer.ReadByte(&SubsamplVSub) && ok;
  ok = filer.ReadByte(&SubsamplHAvr) && ok;
  ok = filer.ReadByte(&SubsamplVAvr) && ok;
  ok = filer.ReadBool(&HWImgComprEnabled) && ok;
  ok = filer.ReadByte(&HWImgComprMethod) && ok;
  ok = filer.ReadByte(&HWImgComprFixedThreshold) && ok;
  ok = filer.ReadByte(&HWImgComprDynamicThreshold) && ok;
  ok = filer.ReadULong(&HWImgComprMaxSegmentWidth) && ok;
  ok = filer.ReadByte(&HWImgComprMaxSegmentsPerLine) && ok;
  ok = filer.ReadBool(&DROIEnabled) && ok;
  ok = filer.ReadULong(&DROISkippedFrames) && ok;
  ok = filer.ReadUShort(&LaserPower) && ok;
  // Version 1 records hold one more USHORT table at this point. It has to be consumed although its
  // contents are thrown away, or the next read would take its count and elements for the
  // linearization table. Its result does not enter ok.
  if (version == 1) {
    MArray<USHORT> dropped;
    deviceinfo_arrays::ReadBinary(filer, dropped);
  }
  ok = deviceinfo_arrays::ReadBinary(filer, LaserPowerLinearizTable) && ok;
  // A version 1 record has no DLPC fields, so these members then keep the values they had before
  // the call.
  if (version >= 2) {
    ok = filer.ReadBool(&DLPCEnabled) && ok;
    ok = filer.ReadUShort(&DLPC_RSW) && ok;
    ok = filer.ReadByte(&DLPC_UE_THRESHOLD) && ok;
    ok = filer.ReadUShort(&DLPC_UE_TARGETLP) && ok;
    // The order of this list is the order of the bytes in the record and must match the list in
    // WriteBinary. All eight are plain bytes, so a swap would go unnoticed and just exchange the
    // values.
    for (BYTE* b : {&DLPC_OE_THRESHOLD, &DLPC_OE_TARGETINT, &DLPC_TARGETINT,
                    &DLPC_SPIKETOLINTERVAL, &DLPC_VISEL, &DLPC_GREEDY, &DLPC_FREEZE,
                    &DLPC_PEAK_WIDTH}) {
      ok = filer.ReadByte(b) && ok;
    }
    ok = filer.ReadUShort(&DLPC_MAX_LP) && ok;
  }
  // Older records lack the two ranges. They are set to fixed values in that case, so that an
  // object used for an earlier load does not carry its old ranges over.
  if (version >= 3) {
    ok = filer.ReadUShort(&LaserPowerRange) && ok;
    ok = filer.ReadULong(&ExposureRange_us) && ok;
  } else {
    LaserPowerRange = 4095;
    ExposureRange_us = 10000;
  }
  return ok;
}

// Writes the current layout only, with the fields of versions 2 and 3 included unconditionally and
// without the extra table of version 1. A change of layout needs a higher kClassVersion and a
// matching branch in ReadBinary, since records already stored keep the old order.
bool MDeviceInfoDigitalChannel::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kDigitalChannelClass, kClassVersion);
  ok = filer.WriteUShort(VideoWin_x1) && ok;
  ok = filer.WriteUShort(VideoWin_y1) && ok;
  ok = filer.WriteUShort(VideoWin_W) && ok;
  ok = filer.WriteUShort(VideoWin_H) && ok;
  ok = deviceinfo_arrays::WriteBinary(filer, IntensityLUT) && ok;
  ok = filer.WriteByte(IntensityGain0) && ok;
  ok = filer.WriteByte(IntensityGain1) && ok;
  ok = filer.WriteByte(IntensityGain2) && ok;
  ok = filer.WriteByte(IntensityGain3) && ok;
  ok = filer.WriteBool(IntensityLowLight) && ok;
  ok = filer.WriteULong(IntergrationTime) && ok;
  ok = filer.WriteULong(RowDelay) && ok;
  ok = filer.WriteULong(FrameDelay) && ok;
  ok = filer.WriteByte(SubsamplMode) && ok;
  ok = filer.WriteByte(SubsamplHSub) && ok;
  ok = filer.WriteByte(SubsamplVSub) && ok;
  ok = filer.WriteByte(SubsamplHAvr) && ok;
  ok = filer.WriteByte(SubsamplVAvr) && ok;
  ok = filer.WriteBool(HWImgComprEnabled) && ok;
  ok = filer.WriteByte(HWImgComprMethod) && ok;
  ok = filer.WriteByte(HWImgComprFixedThreshold) && ok;
  ok = filer.WriteByte(HWImgComprDynamicThreshold) && ok;
  ok = filer.WriteULong(HWImgComprMaxSegmentWidth) && ok;
  ok = filer.WriteByte(HWImgComprMaxSegmentsPerLine) && ok;
  ok = filer.WriteBool(DROIEnabled) && ok;
  ok = filer.WriteULong(DROISkippedFrames) && ok;
  ok = filer.WriteUShort(LaserPower) && ok;
  ok = deviceinfo_arrays::WriteBinary(filer, LaserPowerLinearizTable) && ok;
  ok = filer.WriteBool(DLPCEnabled) && ok;
  ok = filer.WriteUShort(DLPC_RSW) && ok;
  ok = filer.WriteByte(DLPC_UE_THRESHOLD) && ok;
  ok = filer.WriteUShort(DLPC_UE_TARGETLP) && ok;
  // Same eight bytes in the same order as the pointer list in ReadBinary.
  for (BYTE b : {DLPC_OE_THRESHOLD, DLPC_OE_TARGETINT, DLPC_TARGETINT, DLPC_SPIKETOLINTERVAL,
                 DLPC_VISEL, DLPC_GREEDY, DLPC_FREEZE, DLPC_PEAK_WIDTH}) {
    ok = filer.WriteByte(b) && ok;
  }
  ok = filer.WriteUShort(DLPC_MAX_LP) && ok;
  ok = filer.WriteUShort(LaserPowerRange) && ok;
  ok = filer.WriteULong(ExposureRange_us) && ok;
  return ok;
}

// If the group cannot be opened, the whole object becomes a copy of deflt and the result is false,
// so the caller still gets a defined set of values.
bool MDeviceInfoDigitalChannel::ReadTagged(MFilerTagged& filer, const MString& tag,
                                           const MDeviceInfoDigitalChannel& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // The group is closed before ok is looked at; with the operands swapped, a failed member would
  // leave it open.
  return filer.EndGroup() && ok;
}

bool MDeviceInfoDigitalChannel::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

// Fills the members from the open group, handing the same member of d to each scalar read as its
// fallback. ReadTagged opens and closes the group around this call.
bool MDeviceInfoDigitalChannel::ReadImpTagged(MFilerTagged& f, const MDeviceInfoDigitalChannel& d) {
  bool ok = f.ReadUShort(_T("VideoWin_x1"), &VideoWin_x1, d.VideoWin_x1);
  ok = f.ReadUShort(_T("VideoWin_y1"), &VideoWin_y1, d.VideoWin_y1) && ok;
  ok = f.ReadUShort(_T("VideoWin_W"), &VideoWin_W, d.VideoWin_W) && ok;
  ok = f.ReadUShort(_T("VideoWin_H"), &VideoWin_H, d.VideoWin_H) && ok;
  // The tables take nothing from d: the reader empties the array first and then appends what it
  // finds. With a stored count of 1024 and only 1000 elements present, the array ends with 1000
  // entries and ok becomes false.
  ok = deviceinfo_arrays::ReadTagged(f, _T("IntensityLUT"), IntensityLUT) && ok;
  ok = f.ReadByte(_T("IntensityGain0"), &IntensityGain0, d.IntensityGain0) && ok;
  ok = f.ReadByte(_T("IntensityGain1"), &IntensityGain1, d.IntensityGain1) && ok;
  ok = f.ReadByte(_T("IntensityGain2"), &IntensityGain2, d.IntensityGain2) && ok;
  ok = f.ReadByte(_T("IntensityGain3"), &IntensityGain3, d.IntensityGain3) && ok;
  ok = f.ReadBool(_T("IntensityLowLight"), &IntensityLowLight, d.IntensityLowLight) && ok;
  ok = f.ReadULong(_T("IntergrationTime"), &IntergrationTime, d.IntergrationTime) && ok;
  ok = f.ReadULong(_T("RowDelay"), &RowDelay, d.RowDelay) && ok;
  ok = f.ReadULong(_T("FrameDelay"), &FrameDelay, d.FrameDelay) && ok;
  ok = f.ReadByte(_T("SubsamplMode"), &SubsamplMode, d.SubsamplMode) && ok;
  ok = f.ReadByte(_T("SubsamplHSub"), &SubsamplHSub, d.SubsamplHSub) && ok;
  ok = f.ReadByte(_T("SubsamplVSub"), &SubsamplVSub, d.SubsamplVSub) && ok;
  ok = f.ReadByte(_T("SubsamplHAvr"), &SubsamplHAvr, d.SubsamplHAvr) && ok;
  ok = f.ReadByte(_T("SubsamplVAvr"), &SubsamplVAvr, d.SubsamplVAvr) && ok;
  ok = f.ReadBool(_T("HWImgComprEnabled"), &HWImgComprEnabled, d.HWImgComprEnabled) && ok;
  ok = f.ReadByte(_T("HWImgComprMethod"), &HWImgComprMethod, d.HWImgComprMethod) && ok;
  ok = f.ReadByte(_T("HWImgComprFixedThreshold"), &HWImgComprFixedThreshold,
                  d.HWImgComprFixedThreshold) && ok;
  ok = f.ReadByte(_T("HWImgComprDynamicThreshold"), &HWImgComprDynamicThreshold,
                  d.HWImgComprDynamicThreshold) && ok;
  ok = f.ReadULong(_T("HWImgComprMaxSegmentWidth"), &HWImgComprMaxSegmentWidth,
                   d.HWImgComprMaxSegmentWidth) && ok;
  ok = f.ReadByte(_T("HWImgComprMaxSegmentsPerLine"), &HWImgComprMaxSegmentsPerLine,
                  d.HWImgComprMaxSegmentsPerLine) && ok;
  ok = f.ReadBool(_T("DROIEnabled"), &DROIEnabled, d.DROIEnabled) && ok;
  ok = f.ReadULong(_T("DROISkippedFrames"), &DROISkippedFrames, d.DROISkippedFrames) && ok;
  ok = f.ReadUShort(_T("LaserPower"), &LaserPower, d.LaserPower) && ok;
  // The old laser power table is read into a local array and dropped. Its result is ignored, so a
  // group with an incomplete table, or with none, can still be read successfully.
  MArray<USHORT> dropped;
  deviceinfo_arrays::ReadTagged(f, _T("LaserPowerTable"), dropped);
  ok = deviceinfo_arrays::ReadTagged(f, _T("LaserPowerLinearizTable"), LaserPowerLinearizTable) &&
       ok;
  ok = f.ReadBool(_T("DLPCEnabled"), &DLPCEnabled, d.DLPCEnabled) && ok;
  ok = f.ReadUShort(_T("DLPC_RSW"), &DLPC_RSW, d.DLPC_RSW) && ok;
  ok = f.ReadByte(_T("DLPC_UE_THRESHOLD"), &DLPC_UE_THRESHOLD, d.DLPC_UE_THRESHOLD) && ok;
  ok = f.ReadUShort(_T("DLPC_UE_TARGETLP"), &DLPC_UE_TARGETLP, d.DLPC_UE_TARGETLP) && ok;
  ok = f.ReadByte(_T("DLPC_OE_THRESHOLD"), &DLPC_OE_THRESHOLD, d.DLPC_OE_THRESHOLD) && ok;
  ok = f.ReadByte(_T("DLPC_OE_TARGETINT"), &DLPC_OE_TARGETINT, d.DLPC_OE_TARGETINT) && ok;
  ok = f.ReadByte(_T("DLPC_TARGETINT"), &DLPC_TARGETINT, d.DLPC_TARGETINT) && ok;
  ok = f.ReadByte(_T("DLPC_SPIKETOLINTERVAL"), &DLPC_SPIKETOLINTERVAL, d.DLPC_SPIKETOLINTERVAL) &&
       ok;
  ok = f.ReadByte(_T("DLPC_VISEL"), &DLPC_VISEL, d.DLPC_VISEL) && ok;
  ok = f.ReadByte(_T("DLPC_GREEDY"), &DLPC_GREEDY, d.DLPC_GREEDY) && ok;
  ok = f.ReadByte(_T("DLPC_FREEZE"), &DLPC_FREEZE, d.DLPC_FREEZE) && ok;
  ok = f.ReadByte(_T("DLPC_PEAK_WIDTH"), &DLPC_PEAK_WIDTH, d.DLPC_PEAK_WIDTH) && ok;
  ok = f.ReadUShort(_T("DLPC_MAX_LP"), &DLPC_MAX_LP, d.DLPC_MAX_LP) && ok;
  // The version decides only about the two range members, and failing to read it does not affect
  // ok. When it is absent or below 3, both members keep the values they held before the call,
  // whereas ReadBinary sets 4095 and 10000 for older records.
  BYTE version = 0;
  if (f.ReadByte(_T("Version"), &version, 0) && version >= 3) {
    ok = f.ReadUShort(_T("LaserPowerRange"), &LaserPowerRange, d.LaserPowerRange) && ok;
    ok = f.ReadULong(_T("ExposureRange_us"), &ExposureRange_us, d.ExposureRange_us) && ok;
  }
  return ok;
}

// The tag strings are the stored format and must stay identical to those in ReadImpTagged, unusual
// spellings such as "IntergrationTime" included. Renaming one would make the reader miss that
// value in groups already stored.
bool MDeviceInfoDigitalChannel::WriteImpTagged(MFilerTagged& f) const {
  bool ok = f.WriteUShort(_T("VideoWin_x1"), VideoWin_x1);
  ok = f.WriteUShort(_T("VideoWin_y1"), VideoWin_y1) && ok;
  ok = f.WriteUShort(_T("VideoWin_W"), VideoWin_W) && ok;
  ok = f.WriteUShort(_T("VideoWin_H"), VideoWin_H) && ok;
  ok = deviceinfo_arrays::WriteTagged(f, _T("IntensityLUT"), IntensityLUT) && ok;
  ok = f.WriteByte(_T("IntensityGain0"), IntensityGain0) && ok;
  ok = f.WriteByte(_T("IntensityGain1"), IntensityGain1) && ok;
  ok = f.WriteByte(_T("IntensityGain2"), IntensityGain2) && ok;
  ok = f.WriteByte(_T("IntensityGain3"), IntensityGain3) && ok;
  ok = f.WriteBool(_T("IntensityLowLight"), IntensityLowLight) && ok;
  ok = f.WriteULong(_T("IntergrationTime"), IntergrationTime) && ok;
  ok = f.WriteULong(_T("RowDelay"), RowDelay) && ok;
  ok = f.WriteULong(_T("FrameDelay"), FrameDelay) && ok;
  ok = f.WriteByte(_T("SubsamplMode"), SubsamplMode) && ok;
  ok = f.WriteByte(_T("SubsamplHSub"), SubsamplHSub) && ok;
  ok = f.WriteByte(_T("SubsamplVSub"), SubsamplVSub) && ok;
  ok = f.WriteByte(_T("SubsamplHAvr"), SubsamplHAvr) && ok;
  ok = f.WriteByte(_T("SubsamplVAvr"), SubsamplVAvr) && ok;
  ok = f.WriteBool(_T("HWImgComprEnabled"), HWImgComprEnabled) && ok;
  ok = f.WriteByte(_T("HWImgComprMethod"), HWImgComprMethod) && ok;
  ok = f.WriteByte(_T("HWImgComprFixedThreshold"), HWImgComprFixedThreshold) && ok;
  ok = f.WriteByte(_T("HWImgComprDynamicThreshold"), HWImgComprDynamicThreshold) && ok;
  ok = f.WriteULong(_T("HWImgComprMaxSegmentWidth"), HWImgComprMaxSegmentWidth) && ok;
  ok = f.WriteByte(_T("HWImgComprMaxSegmentsPerLine"), HWImgComprMaxSegmentsPerLine) && ok;
  ok = f.WriteBool(_T("DROIEnabled"), DROIEnabled) && ok;
  ok = f.WriteULong(_T("DROISkippedFrames"), DROISkippedFrames) && ok;
  ok = f.WriteUShort(_T("LaserPower"), LaserPower) && ok;
  // The class holds no such table any more, so a constant one is made up: 1024 entries, each 1024.
  // ReadImpTagged discards it, and the binary form does not write it at all.
  ok = deviceinfo_arrays::WriteTagged(
           f, _T("LaserPowerTable"),
           deviceinfo_arrays::Filled(kDroppedTableSize, kDroppedTableValue)) && ok;
  ok = deviceinfo_arrays::WriteTagged(f, _T("LaserPowerLinearizTable"), LaserPowerLinearizTable) &&
       ok;
  ok = f.WriteBool(_T("DLPCEnabled"), DLPCEnabled) && ok;
  ok = f.WriteUShort(_T("DLPC_RSW"), DLPC_RSW) && ok;
  ok = f.WriteByte(_T("DLPC_UE_THRESHOLD"), DLPC_UE_THRESHOLD) && ok;
  ok = f.WriteUShort(_T("DLPC_UE_TARGETLP"), DLPC_UE_TARGETLP) && ok;
  ok = f.WriteByte(_T("DLPC_OE_THRESHOLD"), DLPC_OE_THRESHOLD) && ok;
  ok = f.WriteByte(_T("DLPC_OE_TARGETINT"), DLPC_OE_TARGETINT) && ok;
  ok = f.WriteByte(_T("DLPC_TARGETINT"), DLPC_TARGETINT) && ok;
  ok = f.WriteByte(_T("DLPC_SPIKETOLINTERVAL"), DLPC_SPIKETOLINTERVAL) && ok;
  ok = f.WriteByte(_T("DLPC_VISEL"), DLPC_VISEL) && ok;
  ok = f.WriteByte(_T("DLPC_GREEDY"), DLPC_GREEDY) && ok;
  ok = f.WriteByte(_T("DLPC_FREEZE"), DLPC_FREEZE) && ok;
  ok = f.WriteByte(_T("DLPC_PEAK_WIDTH"), DLPC_PEAK_WIDTH) && ok;
  ok = f.WriteUShort(_T("DLPC_MAX_LP"), DLPC_MAX_LP) && ok;
  // ReadImpTagged takes up the two range values only if this number is at least 3.
  ok = f.WriteByte(_T("Version"), kClassVersion) && ok;
  ok = f.WriteUShort(_T("LaserPowerRange"), LaserPowerRange) && ok;
  ok = f.WriteULong(_T("ExposureRange_us"), ExposureRange_us) && ok;
  return ok;
}

// Scalars are printed in decimal or as true/false, while the two tables go through PrintArray and
// appear in hexadecimal, shortened when long.
void MDeviceInfoDigitalChannel::Print() const {
  PrintNumber(_T("VideoWin_x1"), VideoWin_x1);
  PrintNumber(_T("VideoWin_y1"), VideoWin_y1);
  PrintNumber(_T("VideoWin_W"), VideoWin_W);
  PrintNumber(_T("VideoWin_H"), VideoWin_H);
  PrintArray(_T("IntensityLUT"), IntensityLUT);
  PrintNumber(_T("IntensityGain0"), IntensityGain0);
  PrintNumber(_T("IntensityGain1"), IntensityGain1);
  PrintNumber(_T("IntensityGain2"), IntensityGain2);
  PrintNumber(_T("IntensityGain3"), IntensityGain3);
  PrintNumber(_T("IntensityOffset"), IntensityOffset);
  PrintBool(_T("IntensityLowLight"), IntensityLowLight);
  PrintNumber(_T("IntergrationTime"), IntergrationTime);
  PrintNumber(_T("RowDelay"), RowDelay);
  PrintNumber(_T("FrameDelay"), FrameDelay);
  PrintNumber(_T("SubsamplMode"), SubsamplMode);
  PrintNumber(_T("SubsamplHSub"), SubsamplHSub);
  PrintNumber(_T("SubsamplVSub"), SubsamplVSub);
  PrintNumber(_T("SubsamplHAvr"), SubsamplHAvr);
  PrintNumber(_T("SubsamplVAvr"), SubsamplVAvr);
  PrintBool(_T("HWImgComprEnabled"), HWImgComprEnabled);
  PrintNumber(_T("HWImgComprMethod"), HWImgComprMethod);
  PrintNumber(_T("HWImgComprFixedThreshold"), HWImgComprFixedThreshold);
  PrintNumber(_T("HWImgComprDynamicThreshold"), HWImgComprDynamicThreshold);
  PrintNumber(_T("HWImgComprMaxSegmentWidth"), HWImgComprMaxSegmentWidth);
  PrintNumber(_T("HWImgComprMaxSegmentsPerLine"), HWImgComprMaxSegmentsPerLine);
  PrintBool(_T("DLPCEnabled"), DLPCEnabled);
  PrintNumber(_T("DLPC_RSW"), DLPC_RSW);
  PrintNumber(_T("DLPC_UE_THRESHOLD"), DLPC_UE_THRESHOLD);
  PrintNumber(_T("DLPC_UE_TARGETLP"), DLPC_UE_TARGETLP);
  PrintNumber(_T("DLPC_OE_THRESHOLD"), DLPC_OE_THRESHOLD);
  PrintNumber(_T("DLPC_OE_TARGETINT"), DLPC_OE_TARGETINT);
  PrintNumber(_T("DLPC_TARGETINT"), DLPC_TARGETINT);
  PrintNumber(_T("DLPC_SPIKETOLINTERVAL"), DLPC_SPIKETOLINTERVAL);
  PrintNumber(_T("DLPC_VISEL"), DLPC_VISEL);
  PrintNumber(_T("DLPC_GREEDY"), DLPC_GREEDY);
  PrintNumber(_T("DLPC_FREEZE"), DLPC_FREEZE);
  PrintNumber(_T("DLPC_PEAK_WIDTH"), DLPC_PEAK_WIDTH);
  PrintNumber(_T("DLPC_MAX_LP"), DLPC_MAX_LP);
  PrintBool(_T("DROIEnabled"), DROIEnabled);
  PrintNumber(_T("DROISkippedFrames"), DROISkippedFrames);
  PrintNumber(_T("LaserPower"), LaserPower);
  PrintArray(_T("LaserPowerLinearizTable"), LaserPowerLinearizTable);
}

namespace {

// v = p x range / 100 truncated, at most range; p below 0 (or not a number) counts as 0.
// Clamped in double precision, so a large percentage cannot wrap.
ULONG FromPercentage(double percentage, ULONG range) {
  // The test is written as "greater than 0" because a comparison with not-a-number is false and so
  // ends in the 0 branch; testing for "less than 0" would let it through.
  const double p = percentage > 0.0 ? percentage : 0.0;
  // Half of a range of 4095 is 2047.5, which the cast below cuts to 2047.
  const double v = p * static_cast<double>(range) / 100.0;
  // The limit is checked before the cast, since converting a double that does not fit an ULONG is
  // undefined. 150 percent of 4095 is 6142.5 and returns 4095.
  return v >= static_cast<double>(range) ? range : static_cast<ULONG>(v);
}

}  // namespace

// The narrowing cast loses nothing: FromPercentage never returns more than range, which is itself
// a USHORT.
USHORT LaserPowerFromPercentage(double percentage, USHORT range) {
  return static_cast<USHORT>(FromPercentage(percentage, range));
}

// The division is done in double and the result is not limited to 100. As the opposite direction
// truncates, a round trip can come out slightly lower: 50 percent of 4095 gives 2047, which
// converts back to about 49.988. The range must not be 0.
double LaserPowerToPercentage(USHORT laserPower, USHORT range) {
  return static_cast<double>(laserPower) * 100.0 / static_cast<double>(range);
}

// Scanner types 30 and 33 have three times the given range, so 10000 becomes 30000; other types
// use it unchanged. The product is an ULONG and wraps for ranges above 1431655765.
ULONG ExposureRangeForType(ULONG exposureRange, LONG scannerType) {
  return scannerType == 30 || scannerType == 33 ? 3 * exposureRange : exposureRange;
}

// The percentage refers to the range after the type adjustment, and so does the upper limit. With
// a range of 10000, 50 percent gives 15000 for type 30 and 5000 for a type that is not tripled.
ULONG ExposureFromPercentage(double percentage, ULONG exposureRange, LONG scannerType) {
  return FromPercentage(percentage, ExposureRangeForType(exposureRange, scannerType));
}

// Must use the same type adjustment as ExposureFromPercentage, or the two would not match: 15000
// with range 10000 and type 30 gives back 50. An exposure beyond the adjusted range yields more
// than 100, and a range of 0 is not a valid input.
double ExposureToPercentage(ULONG exposure, ULONG exposureRange, LONG scannerType) {
  return static_cast<double>(exposure) * 100.0 /
         static_cast<double>(ExposureRangeForType(exposureRange, scannerType));
}
