// Fuzz target: a tolerances file's bytes read as the qualification states read them; whatever
// the file holds, every value stays one the stripe filters can work with.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/platequalification/mqualificationtolerances.h"
#include "framework/core/mexception.h"
#include "framework/core/mtextfile.h"

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text(
      MTextFile::DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size)).c_str());
  MQualificationTolerances t;
  try {
    t.ReadDocument(text);
  } catch (const MException&) {
    return 0;
  }
  if (t.MoveFilterHistorySize < 2 || t.MoveFilterHistorySize > 1000) __builtin_trap();
  for (double v : {t.FovCoverageAngleTolerance, t.MaximumSpeed,
                   t.MoveFilterMaximumDeviationFromLine_mm, t.RequiredStraightness,
                   t.TiltRotationAngleTolerance, t.TiltRotationAxisAngleTolerance,
                   t.FovAngleToleranceVelocity, t.MaximumVelocity, t.FovPositionTolerancePlane,
                   t.RequiredMovementLength_mm, t.FovPositionToleranceSide}) {
    if (!Positive(v)) __builtin_trap();
  }
  for (double v : {t.MoveFilterHistorySeparation_mm, t.MoveFilterOrientationTolerance,
                   t.MinimumVelocity}) {
    if (!std::isfinite(v) || v < 0) __builtin_trap();
  }
  return 0;
}
