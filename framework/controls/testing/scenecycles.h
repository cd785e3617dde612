// Test support for the display controls: cycles of the API made directly, the scanning cycle
// over a stripe and the tactile cycle over a position record, either with the poses and item
// status words a test chooses or as the scene's scanner sees its sphere.
#pragma once

#include <vector>

#include "api/interfaces/quorinapicycles.h"
#include "platform/com/comptr.h"
#include "simulators/scene/scene.h"

namespace controls_test {

// A pose translated by (x, y, z), with its status word.
struct PoseSpec {
  double x = 0, y = 0, z = 0;
  ULONG status = 0;
};

// A scanning cycle whose tool pose and mount pose are the given ones, with one attitude item
// per status word (value: its position, from 1), the points (x, z, intensity 0 to 1) and the
// region of interest (none: no field of view).
struct ScanSpec {
  PoseSpec tool;
  PoseSpec mount;
  std::vector<ULONG> attitude;
  std::vector<ScanPoint2D> points;
  std::vector<Position2D> region;
};
CComPtr<ICycleScanning> MakeScanningCycle(const ScanSpec& spec);

// A tactile cycle: the probe tip's pose, the mount's pose and the attitude items.
CComPtr<ICycleTactile> MakeTactileCycle(const PoseSpec& tip, const PoseSpec& mount,
                                        const std::vector<ULONG>& attitude);

// What the scene's scanner sees of its sphere at time t (seconds on the scene's path; the
// sphere lies in front of it at the middle of the path): the laser line in the laser plane
// (x, z) with intensities from the angle at which the laser meets the surface, the region of
// interest the camera's sensor covers on the plane, the tool pose ScannerPose(t) and the mount
// pose Mount(t), both valid.
struct SphereScan {
  scene::Scene scene = scene::Scene::Standard(scene::SceneObject::Kind::kSphere);
  double t = 0;
  ScanSpec spec;
};
SphereScan ScanOfTheSphere(double t);
// Its cycle, with the whole poses (their rotations too).
CComPtr<ICycleScanning> MakeScanningCycle(const SphereScan& scan);
// The middle of the scene's path.
double MiddleOfThePath();

}  // namespace controls_test
