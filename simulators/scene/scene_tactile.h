// The scene's tactile path: a ball probe on the arm's mount touching points of the object's
// surface. Each touch sets the ball's centre at the tip radius off a surface point, along the
// outward normal there, and holds it while the arm's button is pressed and released. Between
// touches the probe backs off along the normal, moves to the next touch's approach point and
// comes in again; it keeps nearly the direction it rests in, so it meets the surface from
// outside.
//
// The path is an arm path of joint angles (keyframes, linear between them), solved for each
// touch by the arm's own kinematics (Scene::MountOf), so a simulator that plays joints, or one
// that reports the probe's pose, shows the same touches. The touches are exact for the joint
// angles as they are; an arm that reports whole encoder counts moves the tip by a count's
// share of its reach.
//
// Frames: the probe frame sits at the ball's centre with its z axis along the probe, towards
// the tip; in the mount frame it is the scanner frame moved along its z axis, so the probe
// points where the scanner looks.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "simulators/arvo/arm_path.h"
#include "simulators/scene/scene.h"

namespace scene {

struct TactilePlan {
  int touches = 5;
  double radius = 3.0;       // mm, the ball's
  double reach = 100.0;      // mm along the scanner's z axis from its origin to the centre
  double spread = 10.0;      // degrees off the probe's axis the touches are aimed at
  double clearance = 10.0;   // mm the probe backs off from a touch
  double start = 0.5;        // s the arm rests before the first touch
  double move = 0.4;         // s from one approach point to the next
  double approach = 0.25;    // s from an approach point to its touch, and back
  double hold = 0.6;         // s the tip rests on a touch
  double pressAfter = 0.15;  // s into the rest the button goes down
  double pressFor = 0.2;     // s it stays down: a short press
};

struct Touch {
  Vec3 surface{};  // the point of the surface touched
  Vec3 normal{};   // the outward normal there
  Vec3 centre{};   // the ball's centre: surface + radius * normal
  double arrive = 0, leave = 0;   // the rest on the surface, seconds on the path
  double press = 0, release = 0;  // the button
  arvosim::JointAngles angles{};  // held over the rest
};

class TactilePath : public arvosim::ArmPath {
 public:
  // The touches aimed from the probe's pose at the middle of the scene's own path: along the
  // probe's axis, then on cones of one, two and three times the plan's spread around it,
  // leaving out the points where the ball would also meet the object elsewhere (by an edge).
  // None when an aim misses the object, a touch lies out of the arm's reach, or too few are
  // left.
  static std::optional<TactilePath> Make(const Scene& scene, const TactilePlan& plan = {});

  arvosim::JointAngles At(double seconds) const override;

  const Scene& scene() const { return m_scene; }
  const TactilePlan& plan() const { return m_plan; }
  const std::vector<Touch>& touches() const { return m_touches; }
  // Probe frame to mount frame.
  const Rigid& probe() const { return m_probe; }
  double radius() const { return m_plan.radius; }
  // The seconds from the start to the last touch's retreat.
  double duration() const { return m_duration; }

  // The mount's pose (the joint angles as they are) and the probe's, in the arm frame.
  Rigid Mount(double seconds) const;
  Rigid Tool(double seconds) const;
  // Whether the button is down at that time.
  bool Pressed(double seconds) const;

 private:
  TactilePath(const Scene& scene, const TactilePlan& plan) : m_scene(scene), m_plan(plan) {}

  Scene m_scene;
  TactilePlan m_plan;
  Rigid m_probe;
  std::vector<Touch> m_touches;
  std::shared_ptr<arvosim::KeyframePath> m_keyframes;
  double m_duration = 0;
};

}  // namespace scene
