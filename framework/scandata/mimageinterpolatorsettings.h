// Settings of the image smoothing and limits applied before the laser line is extracted (group
// "ImageInterpolatorSettings"), with the speckle filter settings (group "SpeckleSettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MSpeckleSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MSpeckleSettings"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // The group read, then Normalize whatever the result.
  bool Read(MFilerTagged& filer, const MString& tag, const MSpeckleSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Enable", "AutomaticDegree", "Degree", "WindowSize", "NoiseLevel", "DeltaMax".
  bool ReadImpTagged(MFilerTagged& filer, const MSpeckleSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // Version 1: the six members; no normalisation follows.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  // Degree 0 becomes 1 and 2 or more becomes 2; an even WindowSize is raised by 1.
  void Normalize();

  bool Enable = false;
  bool AutomaticDegree = true;
  BYTE Degree = 1;
  BYTE WindowSize = 9;
  double NoiseLevel = 0.1;
  double DeltaMax = 0.1;
};

class MImageInterpolatorSettings {
 public:
  static constexpr MClassVersion kClassVersion{_T("MImageInterpolatorSettings"), 4};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }
  // The lowest reflectivity accepted, also the value of forms that do not store one.
  static constexpr double kMinReflectivity = 1.9185756494378574e-05;
  static constexpr double kMaxReflectivity = 255.0;

  // The group read, then ClampLimits.
  bool Read(MFilerTagged& filer, const MString& tag, const MImageInterpolatorSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (not counted), "Smooth", "PerspectiveOnly", the group "SpeckleSettings", the
  // reflectivities (version 2 and 3: "Min Reflectivity", "Max Reflectivity"; 4 and more:
  // "MinReflectivity", "MaxReflectivity"; other versions: the fixed limits, not read) and
  // from version 4 "NoClipping" (before: the default's).
  bool ReadImpTagged(MFilerTagged& filer, const MImageInterpolatorSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // Smooth, PerspectiveOnly; from version 2 the speckle settings and the reflectivities
  // (version 1: the fixed limits); from version 3 NoClipping. No clamping follows.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  // Smooth := 0 when negative; the reflectivities are brought inside the fixed limits.
  void ClampLimits();

  MSpeckleSettings& GetSpeckleSettings() { return Speckle; }
  const MSpeckleSettings& GetSpeckleSettings() const { return Speckle; }

  double Smooth = 0.0;
  LONG PerspectiveOnly = 0;
  MSpeckleSettings Speckle;
  double MinReflectivity = kMinReflectivity;
  double MaxReflectivity = kMaxReflectivity;
  bool NoClipping = true;
};
