// How a scan's points lie on the scene's true object: their distance to its true surface (RMS
// and maximum) and what fits of them give against the object's true geometry (the sphere's
// centre and radius, the plane's offset and tilt, each level of the step and its height), each
// beside the bound a sound road keeps. A constant offset of the whole scan shows in the fits.
#pragma once

#include <string>
#include <vector>

#include "simulators/scene/scene.h"

namespace scene {

struct Measure {
  std::string name;
  double value = 0;
  double bound = 0;  // the measure is within when value <= bound
  std::string unit;  // "mm" or "deg"
  bool Within() const { return value <= bound; }
};

// A quantity of the object, its true value and what the fit of the points gives, as text.
struct Comparison {
  std::string name;
  std::string truth;
  std::string fitted;
};

struct Accuracy {
  std::size_t points = 0;
  std::vector<Comparison> comparisons;  // the true and fitted geometry, side by side
  std::vector<Measure> measures;        // empty when there are too few points to judge
  bool Within() const;
  // One "name: true ..., fitted ..." line per comparison, one "name: value unit (bound b unit)"
  // line per measure, and a last line "fit: pass" or "fit: FAIL (...)" naming the measures
  // outside their bounds.
  std::string Text() const;
};

// At least this many points are judged; fewer fail.
inline constexpr std::size_t kFewestJudgedPoints = 200;

Accuracy JudgeScan(const SceneObject& object, const std::vector<Vec3>& points);

}  // namespace scene
