// The scan's points against the scene's true object.
#include "harness/scene/scene_accuracy.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "simulators/scene/scene_fit.h"
#include "simulators/scene/scene_vec.h"

namespace scene {
namespace {

using namespace vec;

// Bounds a road without a fault keeps on the scene (its noise and its sub-pixel extraction),
// well below what a wrong transform of a tenth of a millimetre gives.
constexpr double kRmsBound = 0.02;      // mm
constexpr double kMaxBound = 0.25;      // mm: the step's edge blurs a line's points beside it
// Shared by the sphere centre, the plane offset, both step levels and the step height, so changing
// it moves all of those limits together.
constexpr double kCentreBound = 0.02;   // mm: a fitted centre or level off the true one
constexpr double kRadiusBound = 0.02;   // mm
constexpr double kTiltBound = 0.02;     // degrees: a fitted plane off the true normal
constexpr double kLevelBand = 1.0;      // mm: a step level's points lie this near its plane
constexpr double kEdgeMargin = 1.0;     // mm: and this far from the edge

// Stands for a fit that could not be made: infinity exceeds any finite bound, whereas a default of
// 0 would read as a perfect fit.
constexpr double kNoFit = std::numeric_limits<double>::infinity();

// Four decimals, a value that rounds to zero without its sign.
double Shown(double v) { return std::fabs(v) < 5e-5 ? 0.0 : v; }

std::string Text(const Vec3& v) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%.4f, %.4f, %.4f)", Shown(v[0]), Shown(v[1]), Shown(v[2]));
  return text;
}

std::string Text(double v, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof(text), "%.4f %s", Shown(v), unit);
  return text;
}

// A least-squares plane w = a u + b v + c in a frame whose w axis is the true normal: its
// height at the points' centroid, its tilt off that normal and its unit normal.
struct PlaneFit {
  double offset = kNoFit;
  // Stays infinite when the points lie on one line, even though offset is then set, because a line
  // leaves the tilt undetermined.
  double tiltDegrees = kNoFit;
  Vec3 normal{};
};

// Measures the points from `origin` in axes e1, e2 and `normal`, then solves for the slopes about
// their centroid. `normal` must have unit length, since the heights along it are taken as
// millimetres. Fewer than three points give the unset fit.
PlaneFit FitPlane(const std::vector<Vec3>& points, const Vec3& origin, const Vec3& normal) {
  if (points.size() < 3) return {};
  // The seed must not be nearly parallel to the normal, or the cross product shrinks towards zero
  // and Unit has no direction to keep. A normal of (0, 0, 1) takes the x axis and gives e1 = (0,
  // 1, 0).
  const Vec3 seed = std::fabs(normal[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 e1 = Unit(Cross(normal, seed));
  const Vec3 e2 = Cross(normal, e1);
  const double n = static_cast<double>(points.size());
  double su = 0, sv = 0, sw = 0;
  for (const Vec3& p : points) {
    const Vec3 d = Sub(p, origin);
    su += Dot(d, e1);
    sv += Dot(d, e2);
    sw += Dot(d, normal);
  }
  // Centring on these means drops c from the equations, leaving two unknowns, and makes mw the
  // plane's height at the centroid.
  const double mu = su / n, mv = sv / n, mw = sw / n;
  double uu = 0, uv = 0, vv = 0, uw = 0, vw = 0;
  for (const Vec3& p : points) {
    const Vec3 d = Sub(p, origin);
    const double u = Dot(d, e1) - mu, v = Dot(d, e2) - mv, w = Dot(d, normal) - mw;
    uu += u * u;
    uv += u * v;
    vv += v * v;
    uw += u * w;
    vw += v * w;
  }
  const double det = uu * vv - uv * uv;
  PlaneFit fit;
  fit.offset = mw;
  // The determinant vanishes for collinear or coincident points. Comparing it with uu * vv, which
  // has the same units, keeps the test independent of the size of the patch.
  if (std::fabs(det) > 1e-12 * (uu * vv + 1e-300)) {
    const double a = (uw * vv - vw * uv) / det, b = (vw * uu - uw * uv) / det;
    // Slopes of a = 0.0003 and b = 0.0004 combine to 0.0005, about 0.029 degrees, which is beyond
    // kTiltBound.
    fit.tiltDegrees = std::atan(std::hypot(a, b)) * 180 / M_PI;
    fit.normal = Unit(Sub(normal, Add(Scale(e1, a), Scale(e2, b))));
  }
  return fit;
}

// Divides by the number of points, so it relies on JudgeScan returning early for short scans.
void Distances(const SceneObject& object, const std::vector<Vec3>& points, Accuracy* a) {
  double sum = 0, max = 0;
  for (const Vec3& p : points) {
    const double d = object.SurfaceDistance(p);
    sum += d * d;
    max = std::max(max, std::fabs(d));
  }
  // The picture looks up this measure and the next by their exact names. If this text changes
  // there alone, the verdict loses its RMS and the colour scale falls back to a bound of 0.02 mm.
  a->measures.push_back({"rms distance to the true surface",
                         std::sqrt(sum / static_cast<double>(points.size())), kRmsBound, "mm"});
  a->measures.push_back({"largest distance to the true surface", max, kMaxBound, "mm"});
}

void Sphere(const SceneObject& object, const std::vector<Vec3>& points, Accuracy* a) {
  const SphereFit fit = FitSphere(points, object.point());
  a->comparisons.push_back({"sphere centre (mm)", Text(object.point()), Text(fit.centre)});
  a->comparisons.push_back({"sphere radius", Text(object.radius(), "mm"), Text(fit.radius, "mm")});
  // The bound applies to the length of the whole offset: 0.012 mm on each axis gives about 0.021
  // mm and is outside.
  a->measures.push_back({"fitted centre off the true centre", Norm(Sub(fit.centre, object.point())),
                         kCentreBound, "mm"});
  a->measures.push_back({"fitted radius off the true radius",
                         std::fabs(fit.radius - object.radius()), kRadiusBound, "mm"});
}

// The fit's origin is a point of the true plane, so the true offset is 0 and the fitted offset is
// itself the error. Plates are judged here too.
void Plane(const SceneObject& object, const std::vector<Vec3>& points, Accuracy* a) {
  const PlaneFit fit = FitPlane(points, object.point(), object.normal());
  a->comparisons.push_back({"plane normal", Text(object.normal()), Text(fit.normal)});
  a->comparisons.push_back({"plane offset along the true normal at the points' centre",
                            Text(0.0, "mm"), Text(fit.offset, "mm")});
  a->measures.push_back({"fitted plane off the true plane", std::fabs(fit.offset), kCentreBound,
                         "mm"});
  a->measures.push_back({"fitted plane's tilt off the true normal", fit.tiltDegrees, kTiltBound,
                         "deg"});
}

// Splits the points by their side of the edge and fits each level separately. Both fits share one
// origin and normal, so the difference of their offsets is the step height.
void Step(const SceneObject& object, const std::vector<Vec3>& points, Accuracy* a) {
  std::vector<Vec3> lower, upper;
  for (const Vec3& p : points) {
    const Vec3 d = Sub(p, object.point());
    const double side = Dot(d, object.across()), w = Dot(d, object.normal());
    // A point must pass both tests, which drops those near the edge or far from either level. With
    // a height of 5 mm, a point 2 mm across at 5.3 mm joins the upper level, while one 0.4 mm
    // across joins neither.
    if (side < -kEdgeMargin && std::fabs(w) < kLevelBand) lower.push_back(p);
    if (side > kEdgeMargin && std::fabs(w - object.height()) < kLevelBand) upper.push_back(p);
  }
  const PlaneFit low = FitPlane(lower, object.point(), object.normal());
  const PlaneFit high = FitPlane(upper, object.point(), object.normal());
  a->comparisons.push_back({"step normal", Text(object.normal()), Text(low.normal)});
  a->comparisons.push_back({"lower level along the true normal", Text(0.0, "mm"),
                            Text(low.offset, "mm")});
  a->comparisons.push_back({"upper level along the true normal", Text(object.height(), "mm"),
                            Text(high.offset, "mm")});
  a->comparisons.push_back({"step height", Text(object.height(), "mm"),
                            Text(high.offset - low.offset, "mm")});
  a->measures.push_back({"fitted lower level off the true one", std::fabs(low.offset),
                         kCentreBound, "mm"});
  a->measures.push_back({"fitted upper level off the true one",
                         std::fabs(high.offset - object.height()), kCentreBound, "mm"});
  // Checked separately because level errors can add up: a lower level 0.015 mm high and an upper
  // one 0.015 mm low each pass, yet the height is off by 0.03 mm.
  a->measures.push_back({"fitted step height off the true height",
                         std::fabs(high.offset - low.offset - object.height()), kCentreBound,
                         "mm"});
  // The worse level decides, and a level without a tilt makes the result infinite.
  a->measures.push_back({"fitted levels' tilt off the true normal",
                         std::max(low.tiltDegrees, high.tiltDegrees), kTiltBound, "deg"});
}

}  // namespace

bool Accuracy::Within() const {
  // Without this, a scan too short to be judged would pass, as the loop would find nothing
  // outside.
  if (measures.empty()) return false;
  for (const Measure& m : measures) {
    if (!m.Within()) return false;
  }
  return true;
}

std::string Accuracy::Text() const {
  std::string text;
  char line[256];
  std::string outside;
  for (const Comparison& c : comparisons) {
    text += c.name + ": true " + c.truth + ", fitted " + c.fitted + "\n";
  }
  for (const Measure& m : measures) {
    // Bounds print with two decimals, so one finer than 0.01 mm would be shown rounded.
    std::snprintf(line, sizeof(line), "%s: %.4f %s (bound %.2f %s)\n", m.name.c_str(), m.value,
                  m.unit.c_str(), m.bound, m.unit.c_str());
    text += line;
    if (!m.Within()) outside += (outside.empty() ? "" : ", ") + m.name;
  }
  if (measures.empty()) {
    std::snprintf(line, sizeof(line), "fit: FAIL (%zu points, fewer than the %zu it needs)\n",
                  points, kFewestJudgedPoints);
    text += line;
  } else {
    text += Within() ? "fit: pass\n" : "fit: FAIL (outside: " + outside + ")\n";
  }
  return text;
}

Accuracy JudgeScan(const SceneObject& object, const std::vector<Vec3>& points) {
  Accuracy a;
  a.points = points.size();
  if (points.size() < kFewestJudgedPoints) return a;
  Distances(object, points, &a);
  // A new kind needs its own case, otherwise only the two distance measures would decide its
  // verdict.
  switch (object.kind()) {
    case SceneObject::Kind::kSphere:
      Sphere(object, points, &a);
      break;
    case SceneObject::Kind::kPlane:
      Plane(object, points, &a);
      break;
    case SceneObject::Kind::kStep:
      Step(object, points, &a);
      break;
    case SceneObject::Kind::kPlate:
      Plane(object, points, &a);
      break;
  }
  return a;
}

}  // namespace scene
