// MQualificationTolerances: the fifteen limits that judge the stripes of a plate
// qualification, their built-in defaults and the optional file "QualificationTolerances.xml" in
// the persistence path that overrides them. The file is read, never written. Its keys are read
// in member order, each one only as the next child of the root (a key may be left out; a
// foreign, misplaced or wrongly typed element stops every later key). A value outside its
// range keeps the default; every refused value and every override is logged, so that a file
// cannot loosen a limit unseen nor set one the filters cannot work with.
#pragma once

#include <functional>

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MQualificationTolerances {
 public:
  // The defaults.
  MQualificationTolerances() = default;

  // The defaults, then the file in the persistence path that persistencePath gives (a path
  // ending in a separator). Never fails: an exception of persistencePath, a missing or
  // unreadable file or a text that is no tolerances document leaves the defaults.
  void Read(const std::function<MString()>& persistencePath);
  // The defaults, then the values of a tolerances document's text.
  void ReadDocument(const MString& text);

  double FovCoverageAngleTolerance = 0.17453292519943295;  // rad
  double MaximumSpeed = 40.0;
  ULONG MoveFilterHistorySize = 5;
  double MoveFilterHistorySeparation_mm = 10.0;  // compared with a squared distance, mm^2
  double MoveFilterMaximumDeviationFromLine_mm = 50.0;
  double MoveFilterOrientationTolerance = 0.005;  // one minus a cosine
  double RequiredStraightness = 1.0;              // mm
  double TiltRotationAngleTolerance = 0.3490658503988659;      // rad
  double TiltRotationAxisAngleTolerance = 0.7853981633974483;  // rad, used by no filter
  double FovAngleToleranceVelocity = 0.17453292519943295;      // rad
  double MinimumVelocity = 50.0;
  double MaximumVelocity = 250.0;
  double FovPositionTolerancePlane = 10.0;  // mm
  double RequiredMovementLength_mm = 160.0;
  double FovPositionToleranceSide = 10.0;  // mm
};
