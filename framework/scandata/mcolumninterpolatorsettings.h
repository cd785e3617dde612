// Settings of the per-column laser-line interpolator: the (empty) base, the maximum-intensity
// peak search and the weighted-average refinement (tagged group "MaxIntensitySettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MColumnInterpolatorSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MColumnInterpolatorSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MColumnInterpolatorSettings() = default;
  MColumnInterpolatorSettings(const MColumnInterpolatorSettings&) = default;
  MColumnInterpolatorSettings& operator=(const MColumnInterpolatorSettings&) = default;
  virtual ~MColumnInterpolatorSettings() = default;

  // Group forms: BeginGroup, ReadImpTagged/WriteImpTagged, EndGroup, all three; their AND.
  virtual bool Read(MFilerTagged& filer, const MString& tag,
                    const MColumnInterpolatorSettings& deflt);
  virtual bool ReadBinary(MFiler& filer);
  virtual bool Write(MFilerTagged& filer, const MString& tag) const;
  virtual bool WriteBinary(MFiler& filer) const;

  // The base holds no members: its group is empty.
  bool ReadImpTagged(MFilerTagged& filer, const MColumnInterpolatorSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
};

class MColumnInterpolatorMaxIntensitySettings : public MColumnInterpolatorSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MColumnInterpolatorMaxIntensitySettings"),
                                               4};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MColumnInterpolatorMaxIntensitySettings() = default;
  MColumnInterpolatorMaxIntensitySettings(const MColumnInterpolatorMaxIntensitySettings&) =
      default;
  MColumnInterpolatorMaxIntensitySettings& operator=(
      const MColumnInterpolatorMaxIntensitySettings&) = default;
  ~MColumnInterpolatorMaxIntensitySettings() override = default;

  using MColumnInterpolatorSettings::Read;
  // Versions 1 to 4 (4 written): see the source for the layout of each.
  bool ReadBinary(MFiler& filer) override;
  bool Write(MFilerTagged& filer, const MString& tag) const override;
  bool WriteBinary(MFiler& filer) const override;
  virtual bool Read(MFilerTagged& filer, const MString& tag,
                    const MColumnInterpolatorMaxIntensitySettings& deflt);

  // "MinThreshold", "TruePeak", "DoublePeakFilter", "DoublePeakDistance", "MinRange".
  bool ReadImpTagged(MFilerTagged& filer, const MColumnInterpolatorMaxIntensitySettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  BYTE MinThreshold = 50;
  bool TruePeak = true;
  double DoublePeakFilter = 0.6;
  SHORT DoublePeakDistance = 5;
  SHORT MinRange = 1;
};

// The legacy block: eight values that only the binary form carries.
struct MWeighedAverageLegacyBlock {
  bool Flag1 = false;
  BYTE Level = 30;
  bool Flag2 = false;
  bool Flag3 = false;
  bool Flag4 = false;
  USHORT Value1 = 10;
  USHORT Value2 = 15;
  USHORT Value3 = 6;
};

class MColumnInterpolatorWeighedAverageSettings : public MColumnInterpolatorMaxIntensitySettings {
 public:
  // Version 3 adds Columns and BlackLevelOffset, which versions 1 and 2 did not store.
  static constexpr MClassVersion kClassVersion{_T("MColumnInterpolatorWeighedAverageSettings"),
                                               3};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MColumnInterpolatorWeighedAverageSettings() = default;
  MColumnInterpolatorWeighedAverageSettings(const MColumnInterpolatorWeighedAverageSettings&) =
      default;
  MColumnInterpolatorWeighedAverageSettings& operator=(
      const MColumnInterpolatorWeighedAverageSettings&) = default;
  ~MColumnInterpolatorWeighedAverageSettings() override = default;

  using MColumnInterpolatorMaxIntensitySettings::Read;
  // Version byte, the max-intensity form, the legacy block, UseArea; from version 2
  // BackgroundRemovalType; from version 3 Columns and BlackLevelOffset.
  bool ReadBinary(MFiler& filer) override;
  bool Write(MFilerTagged& filer, const MString& tag) const override;
  bool WriteBinary(MFiler& filer) const override;
  // The group read, then NormalizeColumns whatever the result.
  virtual bool Read(MFilerTagged& filer, const MString& tag,
                    const MColumnInterpolatorWeighedAverageSettings& deflt);

  // The max-intensity members with "DynamicBlackLevel" (read and dropped, not counted) before
  // "MinRange", then "Columns", "BlackLevelOffset", "UseArea", "BackgroundRemovalType".
  bool ReadImpTagged(MFilerTagged& filer, const MColumnInterpolatorWeighedAverageSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  // Columns := 1 when below 1; an even Columns is then raised by 1.
  void NormalizeColumns();

  LONG Columns = 5;
  double BlackLevelOffset = 0.1;
  bool UseArea = false;
  BYTE BackgroundRemovalType = 0;
  MWeighedAverageLegacyBlock Legacy;
};
