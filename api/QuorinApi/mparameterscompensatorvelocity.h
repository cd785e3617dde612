// MParametersCompensatorVelocity: one parameter set of the velocity compensation, the model of
// a scan point's time offset ("delay") from the stripe's pose as a function of where the point
// lies on the stripe.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mscanpoint2d.h"
#include "platform/types/wintypes.h"

class MParametersCompensatorVelocity {
 public:
  static constexpr MClassVersion kClassVersion{_T("MParametersCompensatorVelocity"), 4};
  // The newest version that holds Center, written when Center is not the default.
  static constexpr MClassVersion kCenterClassVersion{_T("MParametersCompensatorVelocity"), 3};

  // Seconds. Formula 1 angular about Center, 2 linear along the line scaled by depth, 3 tilted
  // exposure front, 4 and 5 proportional to the capture time; any other formula gives 0.
  double GetDelay(const MScanPoint2D& point) const;
  // Derivatives of the delay: formula 3 by Delay, TanAlfa0, SlopeX and SlopeXdZ; formulas 4
  // and 5 by Delay and Slope (entries 2 and 3 untouched); four zeros otherwise.
  void GetDelayGradient(const MScanPoint2D& point, double gradient[4]) const;

  // Version 4 with the default Center: version byte, Formula, Delay, Slope, SlopeX, SlopeXdZ,
  // TanAlfa0. Any other Center, which version 4 drops and formulas 1 and 2 need, is written as
  // version 3, with Center after Slope. Reads versions 1 to 4; Center keeps its value where the
  // data lack it.
  bool WriteImp(MFiler& filer) const;
  bool ReadImp(MFiler& filer);
  // Inside the group tag: "Version" (4), "Formula", "Delay", "Slope", "SlopeX", "SlopeXdZ",
  // "TanAlfa0"; with a Center other than the default "Version" 3 and "Center" after "Slope",
  // as versions up to 3 hold it.
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  bool ReadTagged(MFilerTagged& filer, const MString& tag,
                  const MParametersCompensatorVelocity& deflt);

  LONG Formula = 0;
  double Delay = 0.0;
  MPoint2D Center{0.0, 200.0};  // (x, z)
  double Slope = 0.0;
  double SlopeX = 0.0;
  double SlopeXdZ = 0.0;
  double TanAlfa0 = 0.0;

 private:
  bool StoresCenter() const;
  bool ReadContent(MFiler& filer, BYTE version);
  bool ReadTaggedContent(MFilerTagged& filer, const MParametersCompensatorVelocity& deflt);
};
