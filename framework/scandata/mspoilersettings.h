// Settings of the spoiler filter of the laser-line extraction (tagged group "OtherSettings").
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MSpoilerSettings {
 public:
  // Versions 1 and 2 stored no member; version 3 stores all seven.
  static constexpr MClassVersion kClassVersion{_T("MSpoilerSettings"), 3};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  bool Read(MFilerTagged& filer, const MString& tag, const MSpoilerSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "AR", "Geom", "Scale", "NumGeneration", "Angle" (in degrees), "BorderDistance",
  // "CosOrientAngle".
  bool ReadImpTagged(MFilerTagged& filer, const MSpoilerSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // Version 3: the members in tagged order, Angle in radians; versions 1 and 2 read nothing.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

  bool AR = false;
  LONG Geom = 1;
  double Scale = 4.0;
  LONG NumGeneration = 0;
  double Angle = 1.3962634015954636;  // radians (80 degrees)
  double BorderDistance = 0.5;
  double CosOrientAngle = 0.25881904510252074;  // cos 75 degrees
};
