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
#include "framework/scandata/mcalibrationevaluatorset.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mscanstripe2d.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "simulators/scene/scene_calibration.h"
#include "simulators/scene/scene_image_source.h"

namespace scene {
namespace {

// The points of every frame of the first sweep, in the arm frame.
class Road {
 public:
  explicit Road(const Scene& s) : m_scene(std::make_shared<Scene>(s)), m_source(m_scene) {
    const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/scene.asc";
    m_calibrationFile = MTaggedXmlFromUtf8(path);
    m_wa.SetRowMargin(0);
    m_column.SetColumnInterpolator(&m_wa);
    m_wa.SetOwner(&m_column);
    m_column.SetSettings(GetDefaultProcessingSettings().GetInterpolatorSettings());
  }

  // The scene writes its calibration; the system's reader takes it.
  bool LoadCalibration() {
    if (!WriteCalibration(*m_scene, m_calibrationFile)) return false;
    if (!m_calibration.ReadFile(m_calibrationFile)) return false;
    m_evaluators.SetScanner(m_calibration);
    return true;
  }

  // Renders, extracts and converts the frame at time t; appends its points. False when a
  // stage fails.
  bool Frame(std::uint32_t number, double t, std::vector<Vec3>& points) {
    scansim::FrameInfo info;
    info.imageNumber = number;
    info.timestamp = static_cast<std::uint32_t>(std::lround(t * 1e6));
    info.x2 = static_cast<std::uint16_t>(m_scene->scanner().columns - 1);
    info.y2 = static_cast<std::uint16_t>(m_scene->scanner().rows - 1);
    m_source.Render(info, m_block);
    ToImage(info);
    MScanStripePixel pixels;
    m_column.SetScanImage(&m_image);
    m_column.SetOutput(&pixels);
    if (!m_column.Execute()) return false;
    pixels.SetChannelNumber(0);
    MScanStripe2D stripe;
    if (m_evaluators.ConvertStripe(pixels, stripe, kFovCheckNone) != pixels.GetPixels().GetSize()) {
      return false;
    }
    const Rigid pose = m_scene->ScannerPose(m_source.TimeOf(info));
    for (int i = 0; i < stripe.GetSize(); ++i) {
      const MPoint3D& p = stripe[i].GetCoordinate();
      points.push_back(pose.Apply({p.x, p.y, p.z}));
    }
    return true;
  }

  std::vector<Vec3> Sweep(int frames) {
    std::vector<Vec3> points;
    for (int k = 0; k < frames; ++k) {
      const double t = m_scene->duration() * k / (frames - 1);
      if (!Frame(static_cast<std::uint32_t>(k + 1), t, points)) {
        ADD_FAILURE() << "frame " << k;
      }
    }
    return points;
  }

  const Scene& scene() const { return *m_scene; }

 private:
  // The raw block's pixels, row by row, as the sensor frame the extraction reads.
  void ToImage(const scansim::FrameInfo& info) {
    const int columns = info.x2 - info.x1 + 1, rows = info.y2 - info.y1 + 1;
    m_image.SetFormat(rows, columns, 1, false, false);
    const std::uint8_t* p = m_block.data() + scansim::TestPatternSource::kHeaderSize;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) *m_image.Image.GetPixelAddress(r, c) = *p++;
    }
  }

  std::shared_ptr<Scene> m_scene;
  SceneImageSource m_source;
  MString m_calibrationFile;
  MQuorinScanner m_calibration;
  MCalibrationEvaluatorSet m_evaluators;
  MColumnInterpolatorWeighedAverage m_wa;
  MImageInterpolatorColumnBased m_column;
  std::vector<std::uint8_t> m_block;
  MScanImage m_image;
};

double Rms(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum / static_cast<double>(values.size()));
}

// Least-squares sphere through the points (Gauss-Newton from the centroid); centre and radius.
std::array<double, 4> FitSphere(const std::vector<Vec3>& points, Vec3 start) {
  std::array<double, 4> s{start[0], start[1], start[2], 0};
  for (const Vec3& p : points) s[3] += std::hypot(p[0] - s[0], p[1] - s[1], p[2] - s[2]);
  s[3] /= static_cast<double>(points.size());
  for (int iteration = 0; iteration < 20; ++iteration) {
    double a[4][5] = {};
    for (const Vec3& p : points) {
      const double d = std::hypot(p[0] - s[0], p[1] - s[1], p[2] - s[2]);
      const double j[4] = {-(p[0] - s[0]) / d, -(p[1] - s[1]) / d, -(p[2] - s[2]) / d, -1};
      const double r = d - s[3];
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) a[i][k] += j[i] * j[k];
        a[i][4] -= j[i] * r;
      }
    }
    for (int i = 0; i < 4; ++i) {  // Gauss-Jordan: the normal matrix is positive definite
      for (int k = 0; k < 4; ++k) {
        if (k == i) continue;
        const double f = a[k][i] / a[i][i];
        for (int m = i; m < 5; ++m) a[k][m] -= f * a[i][m];
      }
    }
    for (int i = 0; i < 4; ++i) s[i] += a[i][4] / a[i][i];
  }
  return s;
}

TEST(Road, SpherePointsLieOnTheSphere) {
  Road road(*Scene::Named("sphere"));
  ASSERT_TRUE(road.LoadCalibration());
  const std::vector<Vec3> points = road.Sweep(61);
  ASSERT_GT(points.size(), 5000u);
  const SceneObject& sphere = road.scene().object();
  // Started away from the true centre, so that the fit has to find it.
  const Vec3 start{sphere.point()[0] + 3, sphere.point()[1] - 2, sphere.point()[2] + 1};
  const auto fit = FitSphere(points, start);
  EXPECT_NEAR(fit[3], sphere.radius(), 0.02);
  std::vector<double> residuals;
  for (const Vec3& p : points) residuals.push_back(sphere.SurfaceDistance(p));
  EXPECT_LT(Rms(residuals), 0.02);
  RecordProperty("radius", std::to_string(fit[3]));
  RecordProperty("rms", std::to_string(Rms(residuals)));
}

TEST(Road, PlaneAndStepPointsLieOnTheirSurfaces) {
  for (const char* name : {"plane", "step"}) {
    SCOPED_TRACE(name);
    Road road(*Scene::Named(name));
    ASSERT_TRUE(road.LoadCalibration());
    const std::vector<Vec3> points = road.Sweep(21);
    ASSERT_GT(points.size(), 10000u);
    std::vector<double> residuals;
    for (const Vec3& p : points) residuals.push_back(road.scene().object().SurfaceDistance(p));
    EXPECT_LT(Rms(residuals), 0.02);
  }
}

}  // namespace
}  // namespace scene
