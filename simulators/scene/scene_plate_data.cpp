/*
 * Turns the simulated plate into the stripes that a plate qualification consumes. For each step
 * and stripe time, FillPlateData calls PlateStripe, which casts the fan's rays, keeps the points
 * on the step's face and in view, and attaches the mount's pose and velocity. One random generator
 * runs through the whole fill, so the order of steps, times and rays decides which noise each
 * point gets.
 */
#include "simulators/scene/scene_plate_data.h"

#include <cmath>

#include "framework/core/itemstatus.h"
#include "framework/math/mquaternion.h"

namespace scene {
namespace {

MTransform3D ToTransform(const Rigid& r) {
  MTransform3D m;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) m(i, k) = r.rotation[i][k];
    m(i, 3) = r.translation[i];
  }
  return m;
}

}  // namespace

MFieldOfView PlateFieldOfView() { return MFieldOfView(MPoint2D(-120, 80), MPoint2D(120, 180)); }

MScanStripe2D PlateStripe(const PlateScene& plate, int step, double t,
                          const PlateStripeOptions& options, std::mt19937& random) {
  const double fan = plate.scene().scanner().fanHalfAngle;
  const MFieldOfView fov = PlateFieldOfView();
  // A normal distribution needs a positive deviation, so 1.0 stands in when noise is off; it is
  // then not drawn from.
  std::normal_distribution<double> noise(0.0, options.noise > 0 ? options.noise : 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  MScanStripe2D stripe;
  for (int j = 0; j < options.rays; ++j) {
    const double v = options.rays > 1 ? static_cast<double>(j) / (options.rays - 1) : 0.0;
    // Three rays give v = 0, 0.5, 1 and angles -fan, 0, +fan; a single ray gets v = 0 and angle
    // -fan.
    const double angle = -fan + 2 * fan * v;
    Vec3 normal{};
    const auto lit = plate.LitPoint(step, t + options.delay + options.slope * v, angle, &normal);
    // Only the step's own face: a tilted fan can reach past the top's edge onto a side.
    const Vec3 face = plate.Face(step);
    if (!lit || normal[0] * face[0] + normal[1] * face[1] + normal[2] * face[2] < 0.5) continue;
    double z = (*lit)[2];
    if (options.noise > 0) z += noise(random);
    if (options.outliers > 0 && uniform(random) < options.outliers) {
      z += options.outlierDistance * (1 + uniform(random));
    }
    const MPoint3D p((*lit)[0], 0.0, z);
    // Tested after noise and outliers, so a point at z = 176 moved by 5 mm to 181 is dropped.
    if (!fov.Contains(MPoint2D(p.x, p.z))) continue;
    stripe.AddPoint(MScanPoint2D(p, 100.0f, 1.0f, 1, 0, v));
  }
  stripe.SetFieldOfView(fov);
  const MTransform3D mount = ToTransform(plate.MountPose(step, t));
  const Vec3 velocity = plate.Velocity(step, t);
  MQuaternion attitude;
  attitude.SetFromRotation(mount);
  MPositionInfoScanning info;
  info.SetMachineLocation(mount, StatusValid);
  info.SetDerivatives(MPoint3D(velocity[0], velocity[1], velocity[2]), MPoint3D(), attitude,
                      MQuaternion(0, 0, 0, 0), MQuaternion(0, 0, 0, 0), StatusValid);
  stripe.SetPositionInfo(info);
  return stripe;
}

void FillPlateData(const PlateScene& plate, const PlateStripeOptions& options,
                   MPlateQualificationData& data) {
  std::mt19937 random(options.seed);
  for (int step = 0; step < PlateScene::kSteps; ++step) {
    data.ClearLine(step);
    for (double t : plate.StripeTimes(step)) {
      data.AddStripe(step, PlateStripe(plate, step, t, options, random));
    }
  }
  data.SetPlateWidth(plate.plate().width());
}

}  // namespace scene
