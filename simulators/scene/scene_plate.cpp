// The plate qualification's steps on the scene.
#include "simulators/scene/scene_plate.h"

#include <algorithm>
#include <cmath>

#include "simulators/scene/scene_vec.h"

namespace scene {
namespace {

using namespace vec;

// The rotation whose columns are the scanner's axes x and z (y = z x x) in the arm frame.
Rigid Oriented(const Vec3& x, const Vec3& z, const Vec3& position) {
  const Vec3 y = Cross(z, x);
  Rigid r;
  for (int i = 0; i < 3; ++i) r.rotation[i] = {x[i], y[i], z[i]};
  r.translation = position;
  return r;
}

// v turned by angle (radians) about the unit axis.
Vec3 Turned(const Vec3& v, const Vec3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1 - c)));
}

// count times spread evenly over [from, to], half a gap from either end.
std::vector<double> Spread(double from, double to, int count) {
  std::vector<double> times;
  for (int k = 0; k < count; ++k) times.push_back(from + (to - from) * (k + 0.5) / count);
  return times;
}

// The rotation vector (axis times angle) of a rotation matrix.
Vec3 RotationVector(const std::array<Vec3, 3>& m) {
  const Vec3 skew{0.5 * (m[2][1] - m[1][2]), 0.5 * (m[0][2] - m[2][0]), 0.5 * (m[1][0] - m[0][1])};
  const double s = Norm(skew);
  const double angle = std::atan2(s, 0.5 * (m[0][0] + m[1][1] + m[2][2] - 1));
  return s < 1e-12 ? skew : Scale(skew, angle / s);
}

// The rotation by the rotation vector r.
std::array<Vec3, 3> RotationOf(const Vec3& r) {
  const double angle = Norm(r);
  std::array<Vec3, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (angle == 0) return m;
  const Vec3 u = Scale(r, 1 / angle);
  for (int i = 0; i < 3; ++i) m[i] = Turned(m[i], u, -angle);  // rows of the turn
  return m;
}

// The mount's error from target: position (mm) and rotation vector (rad).
std::array<double, 6> PoseError(const Rigid& target, const Rigid& mount) {
  const Vec3 d = Sub(target.translation, mount.translation);
  const Vec3 r = RotationVector((target * mount.Inverse()).rotation);
  return {d[0], d[1], d[2], r[0], r[1], r[2]};
}

// The pose a fraction f of the way from a to b.
Rigid Between(const Rigid& a, const Rigid& b, double f) {
  Rigid turn;
  turn.rotation = RotationOf(Scale(RotationVector((b * a.Inverse()).rotation), f));
  Rigid r = turn * a;
  r.translation = Add(a.translation, Scale(Sub(b.translation, a.translation), f));
  return r;
}

// Solves the 6 x 6 system a x = b by Gaussian elimination with partial pivoting.
bool Solve6(std::array<std::array<double, 6>, 6> a, std::array<double, 6> b,
            std::array<double, 6>& x) {
  for (int c = 0; c < 6; ++c) {
    int p = c;
    for (int r = c + 1; r < 6; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    }
    if (std::fabs(a[p][c]) < 1e-300) return false;
    std::swap(a[p], a[c]);
    std::swap(b[p], b[c]);
    for (int r = c + 1; r < 6; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 6; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 5; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < 6; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
  }
  return true;
}

double Largest(const std::array<double, 6>& e) {
  double m = 0;
  for (double v : e) m = std::max(m, std::fabs(v));
  return m;
}

// Joint angles along a step, solved at keyframes and refined at every time asked.
class PlateStepPath : public arvosim::ArmPath {
 public:
  PlateStepPath(const PlateScene& plate, int step, const arvosim::JointAngles& start)
      : m_plate(plate), m_step(step) {
    arvosim::JointAngles angles = start;
    for (int k = 0; k <= kKeyframes; ++k) {
      SolveJointAngles(m_plate.scene(), m_plate.MountPose(m_step, Time(k)), angles);
      m_keyframes.push_back(angles);
    }
  }

  arvosim::JointAngles At(double seconds) const override {
    const double t = std::clamp(seconds, 0.0, m_plate.Duration(m_step));
    const int k = static_cast<int>(std::lround(t / m_plate.Duration(m_step) * kKeyframes));
    arvosim::JointAngles angles = m_keyframes[k];
    SolveJointAngles(m_plate.scene(), m_plate.MountPose(m_step, t), angles);
    return angles;
  }

 private:
  static constexpr int kKeyframes = 50;
  double Time(int k) const { return m_plate.Duration(m_step) * k / kKeyframes; }

  PlateScene m_plate;
  int m_step;
  std::vector<arvosim::JointAngles> m_keyframes;
};


// The error of the mount at angles, its rotation weighted as a lever of 300 mm.
std::array<double, 6> WeightedError(const Scene& scene, const Rigid& target,
                                    const arvosim::JointAngles& angles) {
  std::array<double, 6> e = PoseError(target, scene.MountOf(angles));
  for (int i = 3; i < 6; ++i) e[i] *= 300;
  return e;
}

double SquaredNorm(const std::array<double, 6>& e) {
  double s = 0;
  for (double v : e) s += v * v;
  return s;
}

// Damped Gauss-Newton (Levenberg-Marquardt) steps from angles towards target.
bool NewtonJointAngles(const Scene& scene, const Rigid& target, arvosim::JointAngles& angles) {
  constexpr double kStep = 1e-6;  // degrees, for the Jacobian's differences
  double damping = 1e-3;
  std::array<double, 6> e = WeightedError(scene, target, angles);
  for (int iteration = 0; iteration < 200; ++iteration) {
    if (Largest(PoseError(target, scene.MountOf(angles))) < 1e-11) return true;
    std::array<std::array<double, 6>, 6> jacobian{};
    for (int j = 0; j < 6; ++j) {
      arvosim::JointAngles up = angles, down = angles;
      up[j] += kStep;
      down[j] -= kStep;
      const std::array<double, 6> a = WeightedError(scene, target, down);
      const std::array<double, 6> b = WeightedError(scene, target, up);
      for (int i = 0; i < 6; ++i) jacobian[i][j] = (a[i] - b[i]) / (2 * kStep);
    }
    std::array<std::array<double, 6>, 6> normal{};
    std::array<double, 6> gradient{};
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 6; ++k) {
        for (int r = 0; r < 6; ++r) normal[i][k] += jacobian[r][i] * jacobian[r][k];
      }
      for (int r = 0; r < 6; ++r) gradient[i] += jacobian[r][i] * e[r];
    }
    for (; damping < 1e12; damping *= 10) {
      std::array<std::array<double, 6>, 6> damped = normal;
      for (int i = 0; i < 6; ++i) damped[i][i] *= 1 + damping;
      std::array<double, 6> delta{};
      if (!Solve6(damped, gradient, delta)) continue;
      arvosim::JointAngles trial = angles;
      for (int j = 0; j < 6; ++j) trial[j] += delta[j];
      const std::array<double, 6> te = WeightedError(scene, target, trial);
      if (SquaredNorm(te) < SquaredNorm(e)) {
        angles = trial;
        e = te;
        damping = std::max(damping / 10, 1e-12);
        break;
      }
    }
    if (damping >= 1e12) break;
  }
  return Largest(PoseError(target, scene.MountOf(angles))) < 1e-9;
}

}  // namespace

bool SolveJointAngles(const Scene& scene, const Rigid& target, arvosim::JointAngles& angles) {
  arvosim::JointAngles trial = angles;
  if (!NewtonJointAngles(scene, target, trial)) {
    // Far from the start: follow poses from the start's to the target.
    trial = angles;
    const Rigid from = scene.MountOf(angles);
    constexpr int kStages = 40;
    for (int k = 1; k <= kStages; ++k) {
      if (!NewtonJointAngles(scene, Between(from, target, static_cast<double>(k) / kStages),
                             trial)) {
        return false;
      }
    }
  }
  angles = trial;
  return true;
}

PlateScene::PlateScene(double width) : m_scene(Scene::Standard(SceneObject::Kind::kPlate)) {
  const SceneObject& standard = m_scene.object();
  m_scene = m_scene.WithObject(SceneObject::Plate(standard.point(), standard.normal(),
                                                  standard.across(), width, standard.length(),
                                                  standard.height()));
  const SceneObject& p = m_scene.object();
  const Vec3 c = p.point(), n = p.normal(), w = p.across();
  m_along = Cross(n, w);
  const Vec3 down = Scale(n, -1), l = m_along;
  constexpr double kStandOff = 130;  // mm from the scanner to the lit surface
  m_steps.resize(kSteps);
  // The sides, 20 mm below the top, held still.
  for (int side = 0; side < 2; ++side) {
    const Vec3 out = side == 0 ? w : Scale(w, -1);
    Motion& m = m_steps[side];
    m.start = Oriented(l, Scale(out, -1),
                       Add(c, Add(Scale(out, width / 2 + kStandOff), Scale(n, -20))));
    m.stripeTimes = Spread(0, m.duration, 10);
  }
  // The plane passes, below the qualification's top speed: 200 mm along the plate, then across
  // it up to 10 mm from its sides (180 mm on the standard plate, more than the 160 mm the plane
  // steps need).
  constexpr double kPlaneSpeed = 32;
  Motion& plane1 = m_steps[2];
  plane1.duration = 200 / kPlaneSpeed;
  plane1.velocity = Scale(l, kPlaneSpeed);
  plane1.start = Oriented(w, down, Add(c, Add(Scale(n, kStandOff), Scale(l, -100))));
  plane1.stripeTimes = Spread(0, plane1.duration, 10);
  Motion& plane2 = m_steps[3];
  const double across = width / 2 - 10;
  plane2.duration = 2 * across / kPlaneSpeed;
  plane2.velocity = Scale(w, kPlaneSpeed);
  plane2.start = Oriented(l, down, Add(c, Add(Scale(n, kStandOff), Scale(w, -across))));
  plane2.stripeTimes = Spread(0, plane2.duration, 10);
  // The tilted passes: from 178 to 82 mm along the viewing direction, across the field of
  // view's depth (80 to 180 mm), the laser's middle ray on the plate's centre. Forward and back
  // turn about the laser line (scanner x), left and right about the laser plane's normal
  // (scanner y).
  const Vec3 x0 = w, y0 = Cross(down, w);
  const Vec3 axes[4] = {x0, x0, y0, y0};
  const double tilts[4] = {Rad(45), Rad(-45), Rad(45), Rad(-45)};
  for (int k = 0; k < 4; ++k) {
    Motion& m = m_steps[4 + k];
    const Vec3 x = Turned(x0, axes[k], tilts[k]), z = Turned(down, axes[k], tilts[k]);
    m.duration = 96.0 / 30.0;
    m.velocity = Scale(z, 30);
    m.start = Oriented(x, z, Sub(c, Scale(z, 178)));
    m.stripeTimes = Spread(0, m.duration, 10);
  }
  // The velocity pass: from 178 to 82 mm at 100 mm/s and back, a stripe in each tenth of the
  // depth either way.
  Motion& fast = m_steps[8];
  fast.duration = 1.92;
  fast.turn = 0.96;
  fast.velocity = Scale(down, 100);
  fast.start = Oriented(w, down, Add(c, Scale(n, 178)));
  fast.stripeTimes = Spread(0, 0.96, 10);
  for (double t : Spread(0.96, 1.92, 10)) fast.stripeTimes.push_back(t);
}

Rigid PlateScene::ScannerPose(int step, double t) const {
  const Motion& m = m_steps[step];
  const double travelled = t <= m.turn ? t : 2 * m.turn - t;
  Rigid pose = m.start;
  pose.translation = Add(m.start.translation, Scale(m.velocity, travelled));
  return pose;
}

Vec3 PlateScene::Velocity(int step, double t) const {
  const Motion& m = m_steps[step];
  return t <= m.turn ? m.velocity : Scale(m.velocity, -1);
}

Rigid PlateScene::MountPose(int step, double t) const {
  return ScannerPose(step, t) * m_scene.qualification().Inverse();
}

std::optional<Vec3> PlateScene::LitPoint(int step, double t, double angle, Vec3* normal) const {
  const Rigid pose = ScannerPose(step, t);
  const Vec3 ray{std::sin(Rad(angle)), 0, std::cos(Rad(angle))};
  Vec3 face{};
  const auto distance = plate().FirstHit(pose.translation, pose.Turn(ray), &face);
  if (!distance) return std::nullopt;
  if (normal) *normal = face;
  return Scale(ray, *distance);
}

Vec3 PlateScene::Face(int step) const {
  const SceneObject& p = plate();
  if (step == 0) return p.across();
  if (step == 1) return Scale(p.across(), -1);
  return p.normal();
}

std::shared_ptr<const arvosim::ArmPath> PlateScene::Path(int step) const {
  return std::make_shared<PlateStepPath>(*this, step, m_scene.path()->At(1.0));
}

}  // namespace scene
