// The scanner's road below the COM interfaces: frames the simulator renders from a scene go
// through the system's own laser-line extraction and calibration file and come back, posed by
// the scene's arm and qualification, on the scene's object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/filers/mtaggedxmlfilertext.h"
#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mcalibrationevaluatorinverse.h"
#include "simulators/scene/scene_calibration.h"
#include "harness/scene/scene_road.h"

namespace scene {
namespace {

// The points of the frames of the first sweep, evenly spread over it, in the arm frame.
std::vector<Vec3> Sweep(const char* name, int frames) {
  ScanRoad road(std::make_shared<Scene>(*Scene::Named(name)));
  const std::string file = std::string(std::getenv("QUORIN_ROOT")) + "/" + name + ".asc";
  EXPECT_TRUE(road.LoadCalibration(MTaggedXmlFromUtf8(file)));
  std::vector<ScanPoint> points;
  for (int k = 0; k < frames; ++k) {
    const double t = road.scene().duration() * k / (frames - 1);
    EXPECT_TRUE(road.Frame(static_cast<std::uint32_t>(k + 1), t, points)) << "frame " << k;
  }
  std::vector<Vec3> result;
  for (const ScanPoint& p : points) result.push_back(p.point);
  return result;
}

double RmsDistance(const SceneObject& object, const std::vector<Vec3>& points) {
  double sum = 0;
  for (const Vec3& p : points) sum += object.SurfaceDistance(p) * object.SurfaceDistance(p);
  return std::sqrt(sum / static_cast<double>(points.size()));
}

// The scanner's pixel field of view comes from its calibration's inverse, which must give back
// the pixel of every plane point the calibration converts, out to the sensor's corners.
TEST(Road, TheCalibrationsInverseGivesBackThePixels) {
  const Scene scene = *Scene::Named("sphere");
  const ScannerModel& m = scene.scanner();
  const MQuorinScanner scanner = Calibration(scene);
  const MCalibrationMap& map = scanner.GetCalibrationMap(0);
  MCalibrationEvaluator forward(&map);
  const MCalibrationEvaluatorInverse inverse(&map);
  for (const double u : {0.0, m.columns / 3.0, m.columns - 1.0}) {
    for (const double v : {0.0, m.rows / 2.0, m.rows - 1.0}) {
      SCOPED_TRACE(::testing::Message() << "pixel " << u << ", " << v);
      MPoint3D point;
      ASSERT_TRUE(forward.ConvertPoint(MPoint2D(u, v), point, kNoTemperature, 0));
      const Vec3 seen = m.Unproject(u, v);
      EXPECT_NEAR(point.x, seen[0], 1e-6);
      EXPECT_NEAR(point.z, seen[2], 1e-6);
      MPoint2D pixel;
      ASSERT_TRUE(inverse.Invert(point, pixel));
      EXPECT_NEAR(pixel.x, u, 1e-6);
      EXPECT_NEAR(pixel.y, v, 1e-6);
    }
  }
}

TEST(Road, SpherePointsLieOnTheSphere) {
  const std::vector<Vec3> points = Sweep("sphere", 61);
  ASSERT_GT(points.size(), 5000u);
  const SceneObject sphere = Scene::Named("sphere")->object();
  // Started away from the true centre, so that the fit has to find it.
  const Vec3 start{sphere.point()[0] + 3, sphere.point()[1] - 2, sphere.point()[2] + 1};
  const SphereFit fit = FitSphere(points, start);
  EXPECT_NEAR(fit.radius, sphere.radius(), 0.02);
  EXPECT_LT(RmsDistance(sphere, points), 0.02);
  RecordProperty("radius", std::to_string(fit.radius));
  RecordProperty("rms", std::to_string(RmsDistance(sphere, points)));
}

TEST(Road, PlaneAndStepPointsLieOnTheirSurfaces) {
  for (const char* name : {"plane", "step"}) {
    SCOPED_TRACE(name);
    const std::vector<Vec3> points = Sweep(name, 21);
    ASSERT_GT(points.size(), 10000u);
    EXPECT_LT(RmsDistance(Scene::Named(name)->object(), points), 0.02);
  }
}

}  // namespace
}  // namespace scene
