// The fit a scan of a scene's object is judged by.
#pragma once

#include <vector>

#include "simulators/scene/scene.h"

namespace scene {

// A least-squares sphere through the points, from a start centre: centre and radius.
struct SphereFit {
  Vec3 centre{};
  double radius = 0;
};
SphereFit FitSphere(const std::vector<Vec3>& points, const Vec3& start);

}  // namespace scene
