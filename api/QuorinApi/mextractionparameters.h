// MExtractionParameters: the thresholds with which 2D scan points are selected before they are
// converted to 3D (quality, intensity window, channel mask, point spacing, border clipping and
// a test on the point's flag byte), with a tagged form and a versioned binary form.
#pragma once

#include "framework/core/mdynobject.h"
#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MExtractionParameters : public MDynObject {
 public:
  static constexpr MDynClass kDynClass{_T("MExtractionParameters"), &MDynObject::kDynClass};
  static constexpr MClassVersion kClassVersion{_T("MExtractionParameters"), 7};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MExtractionParameters() = default;
  MExtractionParameters(const MExtractionParameters&) = default;
  MExtractionParameters& operator=(const MExtractionParameters&) = default;
  ~MExtractionParameters() override = default;

  const MDynClass& GetDynClass() const override { return kDynClass; }

  // BeginGroup (tag), "XQuality", "XIntensity", "XMinIntensity", "XChannelMask",
  // "XPointInterval", "ClippingBorder", "Mask", "MaskValue", EndGroup; every step is made and
  // the result is their AND. A member that cannot be read takes the default's value. The
  // further flag is not part of the tagged form.
  virtual bool ReadTagged(MFilerTagged& filer, const MString& tag,
                          const MExtractionParameters& deflt);
  // Versions 1 to 7; members a version does not hold keep their values. Versions 1 and 2 hold
  // a channel number that becomes the channel mask. Any other version changes nothing.
  virtual bool ReadBinary(MFiler& filer);
  virtual bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // Version 7, XMinIntensity, XQuality, XIntensity, XChannelMask, XPointInterval,
  // ClippingBorder, Mask, MaskValue, the further flag; true when every write succeeded.
  virtual bool WriteBinary(MFiler& filer) const;

  double XMinIntensity = -1.0;
  double XIntensity = -1.0;
  double XQuality = -1.0;
  LONG XChannelMask = 255;
  double XPointInterval = 0.0;
  LONG ClippingBorder = 0;
  BYTE Mask = 0;
  BYTE MaskValue = 0;
  // A flag that only the binary form carries (from version 7).
  BYTE Flag = 0;
};
