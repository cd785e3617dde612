// The pose the simulated arm is in, computed by the simulator itself from the arm's whole
// calibration: each joint is one homogeneous 4 x 4 transform composed of its translations,
// fixed rotations, the corrected joint rotation (zero offset, eccentricity, angle harmonics,
// couplings with the neighbouring joints) and the tilts of its axis, with the thermal factors,
// and the chain is their product, followed by the final scale. Two terms depend on where the
// transformed point lies (the radial factors of the base joint): a chain is therefore taken at
// one point, and a point and the frame it carries follow the chain taken at that point.
#pragma once

#include <array>

#include "simulators/arvo/arm_description.h"
#include "simulators/arvo/arm_path.h"

namespace arvosim {

using Vec3 = std::array<double, 3>;

struct SimPose {
  Vec3 origin, u1, u2, u3, tip;
};

// The pose as a frame carried through the arm: the origin and the three directions through
// the chain taken at the last link's origin, the tip through the chain taken at the probe
// point. t1, t2: the arm's temperatures in degrees; probe: the active probe's offset.
SimPose PoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
               const Vec3& probe);

// The pose from five points, each through the chain taken at itself: the origin, three points
// 100 along the last link's axes (whose directions from the origin give u1, u2 and u3) and the
// probe point.
SimPose PointPoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
                    const Vec3& probe);

}  // namespace arvosim
