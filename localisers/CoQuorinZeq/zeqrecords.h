// The records the qualification's layers pass among themselves: the probe under qualification,
// one arm pose inside the wizard and the result of a run's fit.
#pragma once

#include "framework/core/mstring.h"
#include "framework/math/mtransform.h"

struct ZeqProbe {
  MString Name;
  double Diameter = 0.0;  // millimetres
  LONG ProbeId = 0;
  BYTE TipId = 0;
  bool IsElectronic = false;
};

struct ZeqPosition {
  MTransform3D transform;  // the identity when empty
  bool Capture = false;
  bool Delete = false;
  bool Trigger = false;
  bool EndStop = false;
  bool Captured = false;
};

// Tilt of the probe's z axis from the arm's z axis, in degrees (0 to 180).
double TiltOf(const ZeqPosition& pose);

// Status -1: not solved; otherwise the fitter's status codes.
struct ZeqFitResult {
  double OffsetX = 0.0, OffsetY = 0.0, OffsetZ = 0.0;
  double ErrorMean = 0.0, ErrorStdDev = 0.0, ConditionNumber = 0.0;
  ULONGLONG Date = 0;  // seconds since 1970
  LONG Status = -1;
};
