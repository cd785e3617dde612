// MDeviceInfoDigitalChannel: one channel of a digital sensor controller's device info: video
// window, intensity look-up table and gains, integration time and delays, subsampling,
// hardware image compression, dynamic region of interest, laser power and its linearisation
// table, DLP control, and the laser-power and exposure ranges. With it the conversions between
// percentages and the channel's laser power and exposure values.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "platform/types/wintypes.h"

class MDeviceInfoDigitalChannel {
 public:
  static constexpr BYTE kClassVersion = 3;
  static constexpr int kIntensityLutSize = 1024;
  static constexpr int kLinearizTableSize = 4096;

  MDeviceInfoDigitalChannel();
  MDeviceInfoDigitalChannel(const MDeviceInfoDigitalChannel& other) = default;
  MDeviceInfoDigitalChannel& operator=(const MDeviceInfoDigitalChannel& other) = default;
  ~MDeviceInfoDigitalChannel() = default;

  // The defaults, with the look-up table (i / 4) and the linearisation table (i) refilled.
  void SetDefaults();

  // Versions 1 to 3 (version 1 and 2 records set the two ranges to 4095 and 10000; version 1
  // leaves the DLPC fields). Writes version 3.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MDeviceInfoDigitalChannel& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  bool ReadImpTagged(MFilerTagged& filer, const MDeviceInfoDigitalChannel& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  void Print() const;

  USHORT VideoWin_x1 = 300;
  USHORT VideoWin_y1 = 0;
  USHORT VideoWin_W = 600;
  USHORT VideoWin_H = 1024;
  MArray<BYTE> IntensityLUT;
  BYTE IntensityGain0 = 0;
  BYTE IntensityGain1 = 0;
  BYTE IntensityGain2 = 0;
  BYTE IntensityGain3 = 0;
  BYTE IntensityOffset = 0;  // in memory and in the report only
  bool IntensityLowLight = false;
  ULONG IntergrationTime = 5000;  // microseconds
  ULONG RowDelay = 8;
  ULONG FrameDelay = 8;
  BYTE SubsamplMode = 0;
  BYTE SubsamplHSub = 0;
  BYTE SubsamplVSub = 0;
  BYTE SubsamplHAvr = 0;
  BYTE SubsamplVAvr = 0;
  bool HWImgComprEnabled = true;
  BYTE HWImgComprMethod = 0;
  BYTE HWImgComprFixedThreshold = 96;
  BYTE HWImgComprDynamicThreshold = 76;
  ULONG HWImgComprMaxSegmentWidth = 32;
  BYTE HWImgComprMaxSegmentsPerLine = 4;
  bool DLPCEnabled = false;
  USHORT DLPC_RSW = 0;
  BYTE DLPC_UE_THRESHOLD = 10;
  USHORT DLPC_UE_TARGETLP = 1024;
  BYTE DLPC_OE_THRESHOLD = 250;
  BYTE DLPC_OE_TARGETINT = 100;
  BYTE DLPC_TARGETINT = 150;
  BYTE DLPC_SPIKETOLINTERVAL = 30;
  BYTE DLPC_VISEL = 1;
  BYTE DLPC_GREEDY = 0;
  BYTE DLPC_FREEZE = 0;
  BYTE DLPC_PEAK_WIDTH = 40;
  USHORT DLPC_MAX_LP = 4095;
  bool DROIEnabled = false;
  ULONG DROISkippedFrames = 100;
  USHORT LaserPower = 0;
  MArray<USHORT> LaserPowerLinearizTable;
  USHORT LaserPowerRange = 4095;
  ULONG ExposureRange_us = 10000;  // microseconds
};

// Laser power for a percentage of range: a negative (or not-a-number) percentage counts as 0,
// and the result never exceeds range.
USHORT LaserPowerFromPercentage(double percentage, USHORT range);
// laserPower x 100 / range.
double LaserPowerToPercentage(USHORT laserPower, USHORT range);
// The exposure range of a scanner type: tripled for types 30 and 33.
ULONG ExposureRangeForType(ULONG exposureRange, LONG scannerType);
// Exposure for a percentage of the type's range; clamped to 0 and to that range.
ULONG ExposureFromPercentage(double percentage, ULONG exposureRange, LONG scannerType);
// exposure x 100 / the type's range.
double ExposureToPercentage(ULONG exposure, ULONG exposureRange, LONG scannerType);
