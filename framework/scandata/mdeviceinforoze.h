// MDeviceInfoROZE: description and set-up of the DT3152 frame grabber of an analogue scanner:
// alias and device name, memory and capabilities, video source, input filter, a/d levels with
// their ranges, sync, active-video, sync-sentinel, frame and pixel-clock controls.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MDeviceInfoROZE {
 public:
  static constexpr BYTE kClassVersion = 1;

  MDeviceInfoROZE() = default;
  MDeviceInfoROZE(const MDeviceInfoROZE& other) = default;
  MDeviceInfoROZE& operator=(const MDeviceInfoROZE& other) = default;
  ~MDeviceInfoROZE() = default;

  // Version byte 1, then every field in declaration order. A version other than 1 gives false
  // with nothing read; a failed item makes the result false and the rest is still read.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The same record with Alias and DeviceName as version-1 string records.
  bool WriteBinaryLegacy(MFiler& filer) const;

  // Every field under its tag inside the group tag; missing tags take deflt's value and make
  // the read false.
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MDeviceInfoROZE& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;

  void Print() const;

  MString Alias = _T("MScanFrameGrabber");
  MString DeviceName = _T("DT3152");
  ULONG DeviceMemory = 0;
  ULONG InternalDeviceID = 0;
  ULONG Sections = 0;
  bool bDoesPassthruLUT = false;
  ULONG MaxPLUTIndex = 0;
  ULONG MaxPLUTValue = 0;
  ULONG MaxPaletteIndex = 0;
  ULONG MaxPaletteValue = 0;
  USHORT VideoSource = 0;
  LONG FrameType = 1;
  LONG InputLUT = 0;
  LONG InputFilter = 1;
  bool bDoesProgrA2D = false;
  // The signed block, BlackLevel to CFLnominal.
  LONG BlackLevel = -11628;
  LONG WhiteLevel = 672044;
  LONG BLRmin = -1066800;
  LONG BLRmax = 1075200;
  LONG BLRgranularity = 8400;
  LONG BLRnominal = 0;
  LONG WLRmin = 0;
  LONG WLRmax = 1275000;
  LONG WLRgranularity = 5000;
  LONG WLRnominal = 700000;
  LONG SyncSource = 2;
  LONG SyncThreshold = 75;
  LONG VarScanFlags = 0;
  LONG VideoType = 1;
  LONG ActiveLineCount = 286;
  LONG ActivePixelCount = 768;
  LONG BackPorchStart = 80;
  LONG ClampEnd = 93;
  LONG ClampStart = 90;
  LONG FirstActiveLine = 22;
  LONG FirstActivePixel = 160;
  LONG LinesPerField = 312;
  LONG PixelsPerLine = 960;
  LONG HSyncInsertPos = 10150;
  LONG HSyncSearchPos = 9500;
  LONG SyncSentinel = 1;
  LONG VSyncInsertPos = 11500;
  LONG VSyncSearchPos = 5000;
  LONG FrameHeight = 568;
  LONG FrameLeft = 0;
  LONG FrameTop = 0;
  LONG FrameWidth = 752;
  LONG HorFrameInc = 1;
  LONG VerFrameInc = 1;
  LONG ClockFlags = 0;
  LONG ClockFreq = 15000000;
  LONG ClockSource = 1;
  LONG CFLmin = 0;
  LONG CFLmax = 0;
  LONG CFLgranularity = 0;
  LONG CFLnominal = 0;

 private:
  bool WriteRecord(MFiler& filer, BYTE stringVersion) const;
};
