// The shared scene: its geometry, the arm's path and the laser line a frame shows.
#include "simulators/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simulators/arvo/sim_pose.h"
#include "simulators/scene/scene_vec.h"

namespace scene {
namespace {

using namespace vec;

using Mat3 = std::array<Vec3, 3>;

Vec3 Times(const Mat3& m, const Vec3& v) { return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)}; }

Mat3 Inverse(const Mat3& m) {
  // Rows of the inverse are the cross products of the columns' complements, over the determinant.
  const Vec3 c0{m[0][0], m[1][0], m[2][0]}, c1{m[0][1], m[1][1], m[2][1]},
      c2{m[0][2], m[1][2], m[2][2]};
  const double det = Dot(c0, Cross(c1, c2));
  return {Scale(Cross(c1, c2), 1 / det), Scale(Cross(c2, c0), 1 / det),
          Scale(Cross(c0, c1), 1 / det)};
}

constexpr double kNone = std::numeric_limits<double>::infinity();

}  // namespace

Vec3 Rigid::Apply(const Vec3& p) const { return Add(Turn(p), translation); }

Vec3 Rigid::Turn(const Vec3& d) const { return Times(rotation, d); }

Rigid Rigid::Inverse() const {
  Rigid r;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) r.rotation[i][k] = rotation[k][i];
  }
  r.translation = Scale(r.Turn(translation), -1);
  return r;
}

Rigid Rigid::operator*(const Rigid& inner) const {
  Rigid r;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      r.rotation[i][k] = 0;
      for (int j = 0; j < 3; ++j) r.rotation[i][k] += rotation[i][j] * inner.rotation[j][k];
    }
  }
  r.translation = Apply(inner.translation);
  return r;
}

SceneObject SceneObject::Plane(const Vec3& point, const Vec3& normal) {
  SceneObject o;
  o.m_kind = Kind::kPlane;
  o.m_point = point;
  o.m_normal = Unit(normal);
  Convex solid;
  solid.planes.push_back({o.m_normal, Dot(o.m_normal, point)});
  o.m_solids.push_back(solid);
  return o;
}

SceneObject SceneObject::Sphere(const Vec3& centre, double radius) {
  SceneObject o;
  o.m_kind = Kind::kSphere;
  o.m_point = centre;
  o.m_radius = radius;
  Convex solid;
  solid.ball = true;
  solid.centre = centre;
  solid.radius = radius;
  o.m_solids.push_back(solid);
  return o;
}

SceneObject SceneObject::Step(const Vec3& point, const Vec3& normal, const Vec3& across,
                              double height) {
  SceneObject o = Plane(point, normal);
  o.m_kind = Kind::kStep;
  // Across is kept in the plane, so that the riser stands square on both levels.
  o.m_across = Unit(Sub(across, Scale(o.m_normal, Dot(across, o.m_normal))));
  o.m_height = height;
  Convex upper;
  upper.planes.push_back({o.m_normal, Dot(o.m_normal, point) + height});
  upper.planes.push_back({Scale(o.m_across, -1), -Dot(o.m_across, point)});
  o.m_solids.push_back(upper);
  return o;
}

SceneObject SceneObject::Plate(const Vec3& point, const Vec3& normal, const Vec3& across,
                               double width, double length, double thickness) {
  SceneObject o;
  o.m_kind = Kind::kPlate;
  o.m_point = point;
  o.m_normal = Unit(normal);
  o.m_across = Unit(Sub(across, Scale(o.m_normal, Dot(across, o.m_normal))));
  o.m_height = thickness;
  o.m_width = width;
  o.m_length = length;
  const Vec3 along = Cross(o.m_normal, o.m_across);
  Convex box;
  const auto face = [&](const Vec3& outward, double distance) {
    box.planes.push_back({outward, Dot(outward, point) + distance});
  };
  face(o.m_normal, 0);
  face(Scale(o.m_normal, -1), thickness);
  face(o.m_across, width / 2);
  face(Scale(o.m_across, -1), width / 2);
  face(along, length / 2);
  face(Scale(along, -1), length / 2);
  o.m_solids.push_back(box);
  return o;
}

std::optional<double> SceneObject::Enter(const Convex& c, const Vec3& origin,
                                         const Vec3& direction, Vec3* normal) {
  if (c.ball) {
    const Vec3 oc = Sub(origin, c.centre);
    const double b = Dot(oc, direction);
    const double disc = b * b - (Dot(oc, oc) - c.radius * c.radius);
    if (disc < 0) return std::nullopt;
    const double t = -b - std::sqrt(disc);
    if (t < 0) return std::nullopt;  // behind, or the origin is inside
    *normal = Unit(Sub(Add(origin, Scale(direction, t)), c.centre));
    return t;
  }
  double enter = -kNone, leave = kNone;
  Vec3 entered{};
  for (const HalfSpace& h : c.planes) {
    const double along = Dot(h.normal, direction);
    const double inside = h.offset - Dot(h.normal, origin);
    if (std::fabs(along) < 1e-15) {
      if (inside < 0) return std::nullopt;
      continue;
    }
    const double t = inside / along;
    if (along < 0) {
      if (t > enter) {
        enter = t;
        entered = h.normal;
      }
    } else {
      leave = std::min(leave, t);
    }
  }
  if (enter < 0 || enter > leave) return std::nullopt;
  *normal = entered;
  return enter;
}

std::optional<double> SceneObject::FirstHit(const Vec3& origin, const Vec3& direction,
                                            Vec3* normal) const {
  std::optional<double> first;
  for (const Convex& c : m_solids) {
    Vec3 n{};
    auto t = Enter(c, origin, direction, &n);
    if (t && (!first || *t < *first)) {
      first = t;
      *normal = n;
    }
  }
  return first;
}

double SceneObject::SurfaceDistance(const Vec3& p) const {
  double distance = kNone;
  for (const Convex& c : m_solids) {
    double d = -kNone;
    if (c.ball) d = Norm(Sub(p, c.centre)) - c.radius;
    for (const HalfSpace& h : c.planes) d = std::max(d, Dot(h.normal, p) - h.offset);
    distance = std::min(distance, d);
  }
  return distance;
}

std::array<Vec3, 3> ScannerModel::CameraAxes() const {
  const Vec3 z = Unit(Sub(target, camera));
  const Vec3 x = Unit(Sub(Vec3{1, 0, 0}, Scale(z, z[0])));
  return {x, Cross(z, x), z};
}

double ScannerModel::PeakAt(std::uint16_t laserPower, std::uint16_t integrationLines,
                           bool dlpc) const {
  const double power = dlpc ? 1.0 : laserPower / referencePower;
  const double exposure = integrationLines == 0 ? 1.0 : integrationLines / referenceLines;
  return peak * power * exposure;
}

std::array<Vec3, 3> ScannerModel::PlaneToPixel() const {
  // A plane point (x, 0, z) is x e1 + z e3 in the scanner frame; the camera sees
  // A (x e1 + z e3 - C), which K takes to homogeneous pixels.
  const Mat3 a = CameraAxes();
  const Vec3 ax{a[0][0], a[1][0], a[2][0]}, az{a[0][2], a[1][2], a[2][2]};
  const Vec3 ac = Scale(Times(a, camera), -1);
  const Mat3 k{{{focal, 0, centreU}, {0, focal, centreV}, {0, 0, 1}}};
  const Vec3 g0 = Times(k, ax), g1 = Times(k, az), g2 = Times(k, ac);
  return {Vec3{g0[0], g1[0], g2[0]}, Vec3{g0[1], g1[1], g2[1]}, Vec3{g0[2], g1[2], g2[2]}};
}

std::array<Vec3, 3> ScannerModel::PixelToPlane() const { return Inverse(PlaneToPixel()); }

namespace {

bool ProjectWith(const Mat3& toPixel, const Vec3& p, double* u, double* v) {
  const Vec3 h = Times(toPixel, Vec3{p[0], p[2], 1});
  if (!(h[2] > 0)) return false;
  *u = h[0] / h[2];
  *v = h[1] / h[2];
  return true;
}

}  // namespace

bool ScannerModel::Project(const Vec3& p, double* u, double* v) const {
  return ProjectWith(PlaneToPixel(), p, u, v);
}

Vec3 ScannerModel::Unproject(double u, double v) const {
  const Vec3 h = Times(PixelToPlane(), Vec3{u, v, 1});
  return {h[0] / h[2], 0, h[1] / h[2]};
}

arvosim::JointAngles SweepPath::At(double seconds) const {
  const double phase = seconds > 0 ? std::fmod(seconds, 2 * m_sweep) : 0;
  const double f = m_speed == Speed::kSmooth ? (1 - std::cos(M_PI * phase / m_sweep)) / 2
                   : phase <= m_sweep    ? phase / m_sweep
                                         : 2 - phase / m_sweep;
  arvosim::JointAngles angles;
  for (size_t k = 0; k < angles.size(); ++k) angles[k] = m_from[k] + f * (m_to[k] - m_from[k]);
  return angles;
}

Scene Scene::Standard(SceneObject::Kind kind) {
  Scene s;
  for (int i = 0; i < kFanSamples; ++i) s.m_fan.push_back(FanRay(s.FanAngle(i)));
  // A six-axis arm of plain geometry: block j belongs to axis 6 - j. Axis 6 turns about the
  // mount's y axis, through its origin.
  // Fine encoders, so that a count moves the scanner by far less than the scan's accuracy.
  s.m_arm.pulses.fill(1 << 22);
  auto& b = s.m_arm.blocks;
  b[5][1] = 250;
  b[4][1] = 100;
  b[4][2] = 90;
  b[3][0] = 450;
  b[3][2] = -90;
  b[2][0] = 60;
  b[2][1] = 400;
  b[2][2] = 90;
  b[1][1] = 120;
  b[1][2] = -90;
  b[0][10] = 80;
  // The arm nods the scanner about axis 6, sweeping the laser plane over the object and back.
  arvosim::JointAngles low{10, 35, -20, 15, 40, -6, 0}, high{10, 35, -20, 15, 40, 6, 0};
  if (kind == SceneObject::Kind::kPlate) {
    // The plate qualification's poses span all six dimensions, which the nod never needs: an
    // elbow arm with a spherical wrist (axes 4, 5 and 6 meet), each axis square to the one
    // before but the elbow's, in a pose far from its singular ones.
    for (auto& block : b) block.fill(0);
    b[5][10] = 300;  // axis 2 300 mm above the base
    b[5][2] = -90;
    b[4][0] = 400;   // the upper arm
    b[3][1] = 400;   // the forearm, along axis 4
    b[3][2] = 90;
    b[2][2] = 90;
    b[1][2] = -90;
    b[0][10] = 80;   // the mount on axis 6
    low = {0, 45, -90, 30, 60, -6, 0};
    high = {0, 45, -90, 30, 60, 6, 0};
  }
  s.m_sweep = std::make_shared<SweepPath>(low, high, s.m_duration);
  s.m_path = s.m_sweep;
  // Scanner x along the axis of axis 6, looking along the mount's x.
  s.m_qualification.rotation = {Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
  s.m_qualification.translation = {15, 30, -10};

  const Rigid middle = s.ScannerPose(s.m_duration / 2);
  const Vec3 tilted = Unit({std::sin(Rad(8)), -std::sin(Rad(10)), -1});
  switch (kind) {
    case SceneObject::Kind::kSphere:
      s.m_object = SceneObject::Sphere(middle.Apply({0, 0, 150}), 20);
      break;
    case SceneObject::Kind::kPlane:
      s.m_object = SceneObject::Plane(middle.Apply({0, 0, 130}), middle.Turn(tilted));
      break;
    case SceneObject::Kind::kStep:
      s.m_object = SceneObject::Step(middle.Apply({0, 0, 130}), middle.Turn(tilted),
                                     middle.Turn({1, 0, 0}), 5);
      break;
    case SceneObject::Kind::kPlate:
      s.m_object = SceneObject::Plate(middle.Apply({0, 0, 130}), middle.Turn({0, 0, -1}),
                                      middle.Turn({1, 0, 0}), 200, 400, 40);
      break;
  }
  return s;
}

Scene Scene::WithSmoothSweep() const {
  return WithPath(std::make_shared<SweepPath>(m_sweep->WithSpeed(SweepPath::Speed::kSmooth)));
}

std::optional<Scene> Scene::Named(const std::string& name) {
  if (name == "plane") return Standard(SceneObject::Kind::kPlane);
  if (name == "sphere") return Standard(SceneObject::Kind::kSphere);
  if (name == "step") return Standard(SceneObject::Kind::kStep);
  if (name == "plate") return Standard(SceneObject::Kind::kPlate);
  return std::nullopt;
}

Rigid Scene::Mount(double t) const {
  // The pose of the joint angles as the arm's encoders count them.
  arvosim::JointAngles angles = m_path->At(t);
  for (int a = 0; a < 7; ++a) {
    const double pulses = m_arm.pulses[a];
    angles[a] = static_cast<double>(std::llround(angles[a] * pulses / 360.0)) * 360.0 / pulses;
  }
  return MountOf(angles);
}

Rigid Scene::MountOf(const arvosim::JointAngles& angles) const {
  const arvosim::SimPose p = arvosim::PoseOf(m_arm, angles, m_arm.temperature1 / 10.0,
                                             m_arm.temperature2 / 10.0, {0, 0, 0});
  Rigid m;
  for (int i = 0; i < 3; ++i) m.rotation[i] = {p.u1[i], -p.u2[i], p.u3[i]};
  m.translation = p.origin;
  return m;
}

Rigid Scene::ScannerPose(double t) const { return Mount(t) * m_qualification; }

double Scene::FanAngle(int sample) const {
  return -m_scanner.fanHalfAngle + 2 * m_scanner.fanHalfAngle * sample / (kFanSamples - 1);
}

Vec3 Scene::FanRay(double angle) { return {std::sin(Rad(angle)), 0, std::cos(Rad(angle))}; }

std::optional<Vec3> Scene::LitPoint(const Rigid& pose, const Vec3& ray) const {
  Vec3 normal{};
  auto t = m_object.FirstHit(pose.translation, pose.Turn(ray), &normal);
  if (!t) return std::nullopt;
  const Vec3 lit = Scale(ray, *t);
  // The camera sees the point when nothing lies between them.
  const Vec3 camera = pose.Apply(m_scanner.camera);
  const Vec3 toPoint = Sub(pose.Apply(lit), camera);
  auto seen = m_object.FirstHit(camera, Unit(toPoint), &normal);
  if (!seen || std::fabs(*seen - Norm(toPoint)) > 1e-6) return std::nullopt;
  return lit;
}

bool Scene::ColumnPoint(const Rigid& pose, const Mat3& toPixel, int c, double from, double uFrom,
                        double to, double uTo, Vec3* point, double* row) const {
  // The column's centre crosses the line where u(angle) - c changes sign: the Illinois form
  // of regula falsi, each step at most halfway, finds it to far below a micrometre in a few
  // steps.
  double a = from, fa = uFrom - c, b = to, fb = uTo - c;
  double best = std::numeric_limits<double>::infinity();
  int side = 0;
  for (int k = 0; k < 100; ++k) {
    double x = fa == fb ? (a + b) / 2 : (fa * b - fb * a) / (fa - fb);
    if (!(x >= std::min(a, b) && x <= std::max(a, b))) x = (a + b) / 2;
    const auto p = LitPoint(pose, FanRay(x));
    double u = 0, v = 0;
    if (!p || !ProjectWith(toPixel, *p, &u, &v)) return false;
    const double fx = u - c;
    if (std::fabs(fx) < best) {
      best = std::fabs(fx);
      *point = *p;
      *row = v;
    }
    if (fx == 0 || best <= 1e-12 || std::fabs(b - a) <= 1e-14) return true;
    if ((fx < 0) == (fb < 0)) {
      b = x;
      fb = fx;
      if (side == -1) fa /= 2;
      side = -1;
    } else {
      a = x;
      fa = fx;
      if (side == 1) fb /= 2;
      side = 1;
    }
  }
  return true;
}

std::vector<LinePoint> Scene::LaserLine(double t) const {
  std::vector<LinePoint> line;
  LaserLine(t, line);
  return line;
}

void Scene::LaserLine(double t, std::vector<LinePoint>& line) const {
  const Rigid pose = ScannerPose(t);
  const ScannerModel& m = m_scanner;
  const Mat3 toPixel = m.PlaneToPixel();
  // Sample the fan, then find each column the line crosses between two neighbouring samples
  // of one piece of surface.
  constexpr double kGap = 2.0;  // mm between samples that belong to different pieces
  struct Sample {
    double angle, u;
    Vec3 point;
    bool lit;
  };
  thread_local std::vector<Sample> samples;
  thread_local std::vector<char> taken;
  samples.resize(kFanSamples);
  for (int i = 0; i < kFanSamples; ++i) {
    Sample& s = samples[i];
    s.angle = FanAngle(i);
    auto p = LitPoint(pose, m_fan[i]);
    double v = 0;
    s.lit = p && ProjectWith(toPixel, *p, &s.u, &v);
    if (s.lit) s.point = *p;
  }
  line.clear();
  taken.assign(static_cast<size_t>(m.columns), 0);
  for (int i = 0; i + 1 < kFanSamples; ++i) {
    const Sample& a = samples[i];
    const Sample& b = samples[i + 1];
    if (!a.lit || !b.lit || Norm(Sub(a.point, b.point)) > kGap) continue;
    const double lo = std::min(a.u, b.u), hi = std::max(a.u, b.u);
    for (int c = std::max(2, static_cast<int>(std::ceil(lo))); c < hi && c < m.columns - 2; ++c) {
      if (taken[c]) continue;
      Vec3 p{};
      double v = 0;
      if (!ColumnPoint(pose, toPixel, c, a.angle, a.u, b.angle, b.u, &p, &v) || v < 0 ||
          v > m.rows - 1) {
        continue;
      }
      taken[c] = 1;
      line.push_back({c, v, p, pose.Apply(p)});
    }
  }
  std::sort(line.begin(), line.end(),
            [](const LinePoint& x, const LinePoint& y) { return x.column < y.column; });
}

}  // namespace scene
