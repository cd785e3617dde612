// Settings of the detection of several laser peaks in one image column (tagged group
// "MultiplePeakDetectionSettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MMultiplePeakDetectionSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MMultiplePeakDetectionSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MMultiplePeakDetectionSettings() = default;
  MMultiplePeakDetectionSettings(const MMultiplePeakDetectionSettings&) = default;
  MMultiplePeakDetectionSettings& operator=(const MMultiplePeakDetectionSettings&) = default;
  virtual ~MMultiplePeakDetectionSettings() = default;

  bool Read(MFilerTagged& filer, const MString& tag, const MMultiplePeakDetectionSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "KernelWidth", "SlopeThreshold", "MinPeakHeight", "BlackLevelOffset", "WindowSizeColumns";
  // an even KernelWidth is then raised by 1.
  bool ReadImpTagged(MFilerTagged& filer, const MMultiplePeakDetectionSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // The five members; an even KernelWidth is then raised by 1. The result is the AND of the
  // member reads and writes.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  LONG KernelWidth = 7;
  double SlopeThreshold = 3.0;
  LONG MinPeakHeight = 0;
  double BlackLevelOffset = 0.1;
  LONG WindowSizeColumns = 5;

 private:
  void MakeKernelWidthOdd();
};
