// The plate qualification on the scene: the plate of the standard plate scene and the nine
// steps' motions over it, each as the scanner's exact pose in time and as an arm path of joint
// angles that an arm simulator plays.
//
// The plate frame: its top face's centre C, the top normal n (towards the scanner at the
// middle of the standard path), the side normal `across` (the width) and `along` = n x across.
// Steps, in the order of the plate qualification's data lines: the two sides, looked at
// horizontally and held still; two plane passes over the top, along `along` and then along
// `across` with the laser line turned by 90 degrees; four passes towards and away from the top
// along the viewing direction, tilted by 45 degrees forward, back, left and right; and a fast
// pass up and down. Every motion is a pure translation at constant speed (the velocity step
// reverses once), so that a pose's position, velocity and attitude extrapolate exactly.
#pragma once

#include <memory>
#include <vector>

#include "simulators/scene/scene.h"

namespace scene {

class PlateScene {
 public:
  static constexpr int kSteps = 9;

  // The standard scene with the plate (Scene::Standard(kPlate)), whose width may be changed.
  explicit PlateScene(double width = 200);

  const Scene& scene() const { return m_scene; }
  const SceneObject& plate() const { return m_scene.object(); }
  const Vec3& along() const { return m_along; }

  // The seconds the step's motion lasts, and the times within it at which its stripes are
  // taken: 10 for steps 0 to 7, 20 for step 8 (ten on the way in, ten on the way out).
  double Duration(int step) const { return m_steps[step].duration; }
  const std::vector<double>& StripeTimes(int step) const { return m_steps[step].stripeTimes; }
  // The scanner's exact pose in the arm frame (scanner frame to arm frame) at time t of the
  // step, its velocity (mm/s), and the mount's pose (the scanner's times the inverse of the
  // qualification).
  Rigid ScannerPose(int step, double t) const;
  Vec3 Velocity(int step, double t) const;
  Rigid MountPose(int step, double t) const;
  // The lit point of the fan ray at angle (degrees) in the scanner frame, at the scanner's pose
  // of time t, and the outward normal of the face it lies on; none when the ray misses.
  std::optional<Vec3> LitPoint(int step, double t, double angle, Vec3* normal = nullptr) const;
  // The outward normal of the face the step measures: a side's for steps 0 and 1, else the
  // top's.
  Vec3 Face(int step) const;

  // The step's arm path: joint angles (axes 1 to 6; axis 7 stays 0) whose mount pose is
  // MountPose, found by inverting the arm's kinematics numerically; held after the end.
  std::shared_ptr<const arvosim::ArmPath> Path(int step) const;

 private:
  struct Motion {
    Rigid start;         // the scanner's pose at time 0
    Vec3 velocity{};     // mm/s
    double turn = 1e30;  // the motion reverses here
    double duration = 1;
    std::vector<double> stripeTimes;
  };

  Scene m_scene;
  Vec3 m_along{};
  std::vector<Motion> m_steps;
};

// The joint angles (axes 1 to 6 moved, axis 7 kept) at which the scene's arm has the mount
// pose target, by Newton steps from start; false when it does not reach it to 1e-9 mm and rad.
bool SolveJointAngles(const Scene& scene, const Rigid& target, arvosim::JointAngles& angles);

}  // namespace scene
