/*
 * Builds API cycle objects straight from stripe and position records, with no measurement behind
 * them. For a scanning cycle the poses become transforms, StripeOf fills a stripe with them and
 * Wrap puts it behind ICycleScanning; a tactile cycle gets its position record directly.
 * ScanOfTheSphere takes the points and the region from the scene, and the SphereScan overload asks
 * the scene for the poses again, because a PoseSpec has no room for a rotation.
 */
#include "framework/controls/testing/scenecycles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/QuorinApi/facets/ccomcyclehandheldtactile.h"
#include "framework/scandata/mscanstripe2d.h"

namespace controls_test {

namespace {

MTransform3D Translated(const PoseSpec& pose) {
  MTransform3D transform;
  transform.SetTranslation(pose.x, pose.y, pose.z);
  return transform;
}

// Rotation goes into the upper left 3 by 3 and translation into the fourth column; the bottom row
// stays as the default constructor made it.
MTransform3D TransformOf(const scene::Rigid& rigid) {
  MTransform3D transform;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) transform(r, c) = rigid.rotation[r][c];
    transform(r, 3) = rigid.translation[r];
  }
  return transform;
}

// The status words {0, 4} give the items (value 1, status 0) and (value 2, status 4); an empty
// list gives no items.
template <class Position>
void SetAttitude(Position& position, const std::vector<ULONG>& attitude) {
  position.Attitude.SetSize(static_cast<int>(attitude.size()));
  for (std::size_t i = 0; i < attitude.size(); ++i) {
    position.Attitude[static_cast<int>(i)].Value = static_cast<double>(i + 1);
    position.Attitude[static_cast<int>(i)].Status = attitude[i];
  }
}

CComPtr<ICycleScanning> Wrap(MScanStripe2D* stripe) {
  CComObject<CCoMCycleHandheldScanning>* object = nullptr;
  EXPECT_EQ(CComObject<CCoMCycleHandheldScanning>::CreateInstance(&object), S_OK);
  object->SetCycle(stripe, nullptr, 0);
  CComPtr<ICycleScanning> cycle;
  // CreateInstance hands the object out with no reference counted, so this takes the first one,
  // which the returned pointer owns.
  EXPECT_EQ(object->QueryInterface(IID_ICycleScanning, reinterpret_cast<void**>(&cycle.p)), S_OK);
  return cycle;
}

MScanStripe2D* StripeOf(const ScanSpec& spec, const MTransform3D& tool, const MTransform3D& mount) {
  auto* stripe = new MScanStripe2D;
  for (const ScanPoint2D& p : spec.points) {
    // Points lie in the plane y = 0 and intensities are scaled to 255: (3, 7) with intensity 0.5
    // becomes (3, 0, 7) with 127.5.
    stripe->AddPoint(MScanPoint2D(MPoint3D(p.position[0], 0.0, p.position[1]),
                                  static_cast<float>(p.intensity * 255.0), 1.0f, 0, 0, 0.0));
  }
  for (const Position2D& v : spec.region) stripe->GetRegionOfInterest().Add(MPoint2D(v.x, v.y));
  stripe->SetMachineLocation(mount, spec.mount.status);
  stripe->SetLaserPlaneLocation(tool, spec.tool.status);
  // A copy, so the attitude reaches the stripe only through SetPositionInfo.
  MPositionInfoScanning position = stripe->GetPositionInfo();
  SetAttitude(position, spec.attitude);
  stripe->SetPositionInfo(position);
  return stripe;
}

}  // namespace

CComPtr<ICycleScanning> MakeScanningCycle(const ScanSpec& spec) {
  return Wrap(StripeOf(spec, Translated(spec.tool), Translated(spec.mount)));
}

CComPtr<ICycleTactile> MakeTactileCycle(const PoseSpec& tip, const PoseSpec& mount,
                                        const std::vector<ULONG>& attitude) {
  MPositionInfoTactile position;
  position.SetProbeTransform(Translated(tip), tip.status);
  position.SetMachineLocation(Translated(mount), mount.status);
  SetAttitude(position, attitude);
  CComObject<CCoMCycleHandheldTactile>* object = nullptr;
  EXPECT_EQ(CComObject<CCoMCycleHandheldTactile>::CreateInstance(&object), S_OK);
  object->SetPosition(position);
  CComPtr<ICycleTactile> cycle;
  EXPECT_EQ(object->QueryInterface(IID_ICycleTactile, reinterpret_cast<void**>(&cycle.p)), S_OK);
  return cycle;
}

double MiddleOfThePath() {
  return scene::Scene::Standard(scene::SceneObject::Kind::kSphere).duration() / 2;
}

SphereScan ScanOfTheSphere(double t) {
  SphereScan scan;
  scan.t = t;
  const scene::Scene& s = scan.scene;
  const scene::Rigid pose = s.ScannerPose(t);
  const scene::Vec3 origin = pose.Apply({0, 0, 0});
  for (const scene::LinePoint& p : s.LaserLine(t)) {
    scene::Vec3 ray{p.armPoint[0] - origin[0], p.armPoint[1] - origin[1], p.armPoint[2] - origin[2]};
    const double length = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
    // At unit length the product with a unit normal is the cosine of the angle between them: 1 for
    // a head-on hit, 0.5 at 60 degrees.
    for (double& r : ray) r /= length;
    scene::Vec3 normal{};
    double incidence = 0;
    // A ray that meets nothing keeps incidence 0, and its point is still added. The absolute value
    // makes the normal's direction, inward or outward, irrelevant.
    if (s.object().FirstHit(origin, ray, &normal)) {
      incidence = std::abs(ray[0] * normal[0] + ray[1] * normal[1] + ray[2] * normal[2]);
    }
    scan.spec.points.push_back(ScanPoint2D{{p.scannerPoint[0], p.scannerPoint[2]}, incidence, 1.0});
  }
  const scene::ScannerModel& camera = s.scanner();
  const double u = camera.columns, v = camera.rows;
  // The corners go round the sensor in order, so the region's outline does not cross itself.
  for (const auto& [cu, cv] : {std::pair{0.0, 0.0}, {u, 0.0}, {u, v}, {0.0, v}}) {
    const scene::Vec3 corner = camera.Unproject(cu, cv);
    scan.spec.region.push_back(Position2D{corner[0], corner[2]});
  }
  const scene::Rigid mount = s.Mount(t);
  scan.spec.tool = {pose.translation[0], pose.translation[1], pose.translation[2], 0};
  scan.spec.mount = {mount.translation[0], mount.translation[1], mount.translation[2], 0};
  return scan;
}

// From spec's tool and mount only the status words are used here. Changing scan.t after the scan
// would move the poses but not the points.
CComPtr<ICycleScanning> MakeScanningCycle(const SphereScan& scan) {
  return Wrap(StripeOf(scan.spec, TransformOf(scan.scene.ScannerPose(scan.t)),
                       TransformOf(scan.scene.Mount(scan.t))));
}

}  // namespace controls_test
