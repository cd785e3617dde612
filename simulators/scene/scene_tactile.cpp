// The scene's tactile path: touches aimed at the object, each pose solved for the arm's joints.
#include "simulators/scene/scene_tactile.h"

#include <algorithm>
#include <cmath>

#include "simulators/scene/scene_vec.h"

namespace scene {
namespace {

using namespace vec;

using Mat3 = std::array<Vec3, 3>;

constexpr int kJoints = 6;         // the scene's arms; axis 7 stays at its angle
constexpr double kSolved = 1e-10;  // mm left between the ball's centre and its place

// The rotation about the unit axis by the angle (radians), as rows.
Mat3 AxisRotation(const Vec3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  return {Vec3{c + x * x * v, x * y * v - z * s, x * z * v + y * s},
          Vec3{y * x * v + z * s, c + y * y * v, y * z * v - x * s},
          Vec3{z * x * v - y * s, z * y * v + x * s, c + z * z * v}};
}

Vec3 Column(const Mat3& m, int k) { return {m[0][k], m[1][k], m[2][k]}; }

// How far the ball's centre is from where it is to be.
std::array<double, 3> Error(const Vec3& centre, const Rigid& pose) {
  return {centre[0] - pose.translation[0], centre[1] - pose.translation[1],
          centre[2] - pose.translation[2]};
}

double Size(const std::array<double, 3>& e) {
  double sum = 0;
  for (double x : e) sum += x * x;
  return std::sqrt(sum);
}

// Solves a x = b for 6 x 6 a by elimination with partial pivoting; false when singular.
bool Solve(std::array<std::array<double, 6>, 6> a, std::array<double, 6> b,
           std::array<double, 6>* x) {
  for (int c = 0; c < 6; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 6; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-300) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (int r = c + 1; r < 6; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 6; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 5; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < 6; ++k) s -= a[c][k] * (*x)[k];
    (*x)[c] = s / a[c][c];
  }
  return true;
}

// The joint angles that put the ball's centre at a point, from a start near it: damped
// least-squares steps on the arm's kinematics with a numerical Jacobian, which move the joints
// as little as they can (the probe keeps nearly the start's direction). None when they do not
// converge (out of reach, or at a singular pose).
std::optional<arvosim::JointAngles> Reach(const Scene& scene, const Rigid& probe,
                                          const Vec3& centre, arvosim::JointAngles angles) {
  const auto tool = [&](const arvosim::JointAngles& a) { return scene.MountOf(a) * probe; };
  constexpr double kStep = 1e-6;  // degrees, for the derivatives
  double damping = 1e-6;
  std::array<double, 3> e = Error(centre, tool(angles));
  for (int iteration = 0; iteration < 200 && Size(e) > kSolved; ++iteration) {
    std::array<std::array<double, 3>, kJoints> jacobian{};  // per joint: d centre / d angle
    for (int j = 0; j < kJoints; ++j) {
      arvosim::JointAngles up = angles, down = angles;
      up[j] += kStep;
      down[j] -= kStep;
      const std::array<double, 3> eu = Error(centre, tool(up)), ed = Error(centre, tool(down));
      for (int r = 0; r < 3; ++r) jacobian[j][r] = -(eu[r] - ed[r]) / (2 * kStep);
    }
    std::array<std::array<double, 6>, 6> normal{};
    std::array<double, 6> rhs{};
    for (int i = 0; i < kJoints; ++i) {
      for (int k = 0; k < kJoints; ++k) {
        for (int r = 0; r < 3; ++r) normal[i][k] += jacobian[i][r] * jacobian[k][r];
      }
      normal[i][i] += damping;
      for (int r = 0; r < 3; ++r) rhs[i] += jacobian[i][r] * e[r];
    }
    std::array<double, 6> delta{};
    if (!Solve(normal, rhs, &delta)) return std::nullopt;
    arvosim::JointAngles next = angles;
    for (int j = 0; j < kJoints; ++j) next[j] += delta[j];
    const std::array<double, 3> en = Error(centre, tool(next));
    if (Size(en) < Size(e)) {
      angles = next;
      e = en;
      damping = std::max(damping / 10, 1e-12);
    } else {
      damping *= 10;
    }
  }
  if (Size(e) > kSolved) return std::nullopt;
  return angles;
}

}  // namespace

std::optional<TactilePath> TactilePath::Make(const Scene& scene, const TactilePlan& plan) {
  TactilePath path(scene, plan);
  Rigid along;
  along.translation = {0, 0, plan.reach};
  path.m_probe = scene.qualification() * along;
  const arvosim::JointAngles rest = scene.path()->At(scene.duration() / 2);
  const Rigid home = scene.MountOf(rest) * path.m_probe;
  const Vec3 axis = Column(home.rotation, 2);
  const Vec3 side = Column(home.rotation, 0);

  // The aims: the probe's axis, then rings of them turned by one, two and three spreads.
  const int around = std::max(1, plan.touches - 1);
  std::vector<Vec3> aims{axis};
  for (int ring = 1; ring <= 3; ++ring) {
    for (int k = 0; k < around; ++k) {
      const double azimuth = 2 * M_PI * k / around;
      const Vec3 pivot =
          Add(Scale(side, std::cos(azimuth)), Scale(Cross(axis, side), std::sin(azimuth)));
      Rigid tilt;
      tilt.rotation = AxisRotation(pivot, Rad(ring * plan.spread));
      aims.push_back(tilt.Turn(axis));
    }
  }

  std::vector<arvosim::KeyframePath::Keyframe> keyframes{{0, rest}, {plan.start, rest}};
  double t = plan.start;
  arvosim::JointAngles last = rest;
  for (const Vec3& aim : aims) {
    if (static_cast<int>(path.m_touches.size()) == plan.touches) break;
    Touch touch;
    const auto hit = scene.object().FirstHit(home.translation, aim, &touch.normal);
    if (!hit) return std::nullopt;
    touch.surface = Add(home.translation, Scale(aim, *hit));
    touch.centre = Add(touch.surface, Scale(touch.normal, plan.radius));
    // The ball would meet the object elsewhere too (by an edge): another aim.
    if (scene.object().SurfaceDistance(touch.centre) < plan.radius - 1e-9) continue;
    const auto backed = Reach(scene, path.m_probe,
                              Add(touch.centre, Scale(touch.normal, plan.clearance)), last);
    if (!backed) return std::nullopt;
    const auto on = Reach(scene, path.m_probe, touch.centre, *backed);
    if (!on) return std::nullopt;
    touch.angles = *on;

    t += plan.move;
    keyframes.push_back({t, *backed});
    t += plan.approach;
    touch.arrive = t;
    keyframes.push_back({t, *on});
    touch.press = t + plan.pressAfter;
    touch.release = touch.press + plan.pressFor;
    t += plan.hold;
    touch.leave = t;
    keyframes.push_back({t, *on});
    t += plan.approach;
    keyframes.push_back({t, *backed});
    last = *backed;
    path.m_touches.push_back(touch);
  }
  if (static_cast<int>(path.m_touches.size()) < plan.touches) return std::nullopt;
  path.m_duration = t;
  path.m_keyframes = std::make_shared<arvosim::KeyframePath>(std::move(keyframes));
  return path;
}

arvosim::JointAngles TactilePath::At(double seconds) const { return m_keyframes->At(seconds); }

Rigid TactilePath::Mount(double seconds) const { return m_scene.MountOf(At(seconds)); }

Rigid TactilePath::Tool(double seconds) const { return Mount(seconds) * m_probe; }

bool TactilePath::Pressed(double seconds) const {
  return std::any_of(m_touches.begin(), m_touches.end(), [&](const Touch& touch) {
    return seconds >= touch.press && seconds < touch.release;
  });
}

}  // namespace scene
