// Settings of the filters applied to the finished profile: the 3D speckle filter (group
// "Speckle3DSettings") inside the filter settings (group "FilterSettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MSpeckle3DSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MSpeckle3DSettings"), 2};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MSpeckle3DSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // The nine members under their own names, in declaration order.
  bool ReadImpTagged(MFilerTagged& filer, const MSpeckle3DSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // Enable, the three window sizes, NoiseLevel, C0Gap, C1Gap; from version 2 DynamicWindow
  // and Degree.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  bool Enable = false;
  LONG WindowSizeSmooth = 7;
  LONG WindowSizeC0 = 6;
  LONG WindowSizeC1 = 7;
  double NoiseLevel = 0.5;
  double C0Gap = 1.0;
  double C1Gap = 1.0;
  bool DynamicWindow = true;
  LONG Degree = 2;
};

class MFilterSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MFilterSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MFilterSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (counted) and the group "Speckle3DSettings".
  bool ReadImpTagged(MFilerTagged& filer, const MFilterSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  MSpeckle3DSettings& GetSpeckle3DSettings() { return m_speckle3D; }
  const MSpeckle3DSettings& GetSpeckle3DSettings() const { return m_speckle3D; }

 private:
  MSpeckle3DSettings m_speckle3D;
};
