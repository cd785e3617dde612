// The pose the simulated arm is in, computed by the simulator itself with homogeneous matrices,
// for arms whose calibration holds geometry only: translations, fixed rotations, zero offsets,
// the thermal factors and the final scale (no angle harmonics, couplings or tilts).
#pragma once

#include <array>

#include "simulators/arvo/arm_description.h"
#include "simulators/arvo/arm_path.h"

namespace arvosim {

using Vec3 = std::array<double, 3>;

struct SimPose {
  Vec3 origin, u1, u2, u3, tip;
};

// False when the description holds terms this model leaves out.
bool GeometryOnly(const ArmDescription& arm);

// t1, t2: the arm's temperatures in degrees; probe: the active probe's offset.
SimPose PoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
               const Vec3& probe);

}  // namespace arvosim
