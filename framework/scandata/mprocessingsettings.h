// The processing settings of the laser-line extraction as one document (group
// "ProcessingSettings"): the interpolator settings (group "InterpolatorSettings") and the
// filter settings (group "FilterSettings"), and the built-in default document.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/scandata/mcolumninterpolatorsettings.h"
#include "framework/scandata/mfiltersettings.h"
#include "framework/scandata/mimageinterpolatorsettings.h"
#include "framework/scandata/mmultiplepeakdetectionsettings.h"
#include "framework/scandata/mreflectionfiltersettings.h"
#include "framework/scandata/mspoilersettings.h"
#include "platform/types/wintypes.h"

class MInterpolatorSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MInterpolatorSettings"), 2};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MInterpolatorSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (counted), the groups "MaxIntensitySettings", "ImageInterpolatorSettings",
  // "OtherSettings" and, from version 2, "MultiplePeakDetectionSettings" and
  // "ReflectionFilterSettings" (an older group leaves those two as they were).
  bool ReadImpTagged(MFilerTagged& filer, const MInterpolatorSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // The parts' binary forms in the same order; version 1 holds the first three only.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  MColumnInterpolatorWeighedAverageSettings& GetColumnInterpolatorSettings() { return m_column; }
  const MColumnInterpolatorWeighedAverageSettings& GetColumnInterpolatorSettings() const {
    return m_column;
  }
  MImageInterpolatorSettings& GetImageInterpolatorSettings() { return m_image; }
  const MImageInterpolatorSettings& GetImageInterpolatorSettings() const { return m_image; }
  MSpoilerSettings& GetSpoilerSettings() { return m_spoiler; }
  const MSpoilerSettings& GetSpoilerSettings() const { return m_spoiler; }
  MMultiplePeakDetectionSettings& GetMultiplePeakDetectionSettings() { return m_multiplePeak; }
  const MMultiplePeakDetectionSettings& GetMultiplePeakDetectionSettings() const {
    return m_multiplePeak;
  }
  MReflectionFilterSettings& GetReflectionFilterSettings() { return m_reflection; }
  const MReflectionFilterSettings& GetReflectionFilterSettings() const { return m_reflection; }

 private:
  MColumnInterpolatorWeighedAverageSettings m_column;
  MImageInterpolatorSettings m_image;
  MSpoilerSettings m_spoiler;
  MMultiplePeakDetectionSettings m_multiplePeak;
  MReflectionFilterSettings m_reflection;
};

class MProcessingSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MProcessingSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MProcessingSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (counted), the groups "InterpolatorSettings" and "FilterSettings".
  bool ReadImpTagged(MFilerTagged& filer, const MProcessingSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  MInterpolatorSettings& GetInterpolatorSettings() { return m_interpolator; }
  const MInterpolatorSettings& GetInterpolatorSettings() const { return m_interpolator; }
  MFilterSettings& GetFilterSettings() { return m_filter; }
  const MFilterSettings& GetFilterSettings() const { return m_filter; }

 private:
  MInterpolatorSettings m_interpolator;
  MFilterSettings m_filter;
};

// The settings of the built-in default document: the constructor defaults read over by it.
MProcessingSettings GetDefaultProcessingSettings();
// The built-in default document: one line, root "MFilerTaggedXml".
const TCHAR* GetDefaultProcessingSettingsText();
