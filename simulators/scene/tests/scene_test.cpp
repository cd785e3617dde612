// The scene's geometry: the laser line lies on the object, in the laser plane and on the
// pixels it is drawn at; the arm sweeps it over the object; frames are reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "simulators/scene/scene_image_source.h"

namespace scene {
namespace {

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(SceneLine, LiesOnTheObjectInTheLaserPlaneAtItsPixels) {
  for (const char* name : {"plane", "sphere", "step"}) {
    const Scene s = *Scene::Named(name);
    for (double t : {0.0, 0.7, 1.0, 1.9}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(t));
      const std::vector<LinePoint> line = s.LaserLine(t);
      ASSERT_GT(line.size(), 50u);
      const Rigid toScanner = s.ScannerPose(t).Inverse();
      for (size_t i = 0; i < line.size(); ++i) {
        const LinePoint& p = line[i];
        if (i) {
          ASSERT_LT(line[i - 1].column, p.column);
        }
        EXPECT_NEAR(s.object().SurfaceDistance(p.armPoint), 0, 1e-9);
        const Vec3 back = toScanner.Apply(p.armPoint);
        EXPECT_NEAR(back[1], 0, 1e-9);
        EXPECT_NEAR(back[2], p.scannerPoint[2], 1e-9);
        double u = 0, v = 0;
        ASSERT_TRUE(s.scanner().Project(back, &u, &v));
        EXPECT_NEAR(u, p.column, 1e-6);
        EXPECT_NEAR(v, p.row, 1e-6);
      }
    }
  }
}

TEST(SceneLine, TheArmSweepsItOverTheSphere) {
  const Scene s = *Scene::Named("sphere");
  // The mount turns about its y axis and keeps its origin: the laser plane nods.
  const Rigid a = s.Mount(0), b = s.Mount(s.duration());
  const Vec3 y{a.rotation[0][1], a.rotation[1][1], a.rotation[2][1]};
  const Vec3 y2{b.rotation[0][1], b.rotation[1][1], b.rotation[2][1]};
  EXPECT_NEAR(Dot(y, y2), 1, 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.translation[k], b.translation[k], 1e-9);
  // The lit curve moves across the sphere: it is longest in the middle of the sweep.
  const size_t first = s.LaserLine(0).size(), middle = s.LaserLine(s.duration() / 2).size(),
               last = s.LaserLine(s.duration()).size();
  EXPECT_GT(middle, first);
  EXPECT_GT(middle, last);
  EXPECT_GT(first, 0u);
  // It sweeps back through the same poses, and again for ever.
  const double d = s.duration();
  for (double t : {0.3 * d, 0.5 * d, d}) {
    SCOPED_TRACE(t);
    for (double later : {2 * d - t, 2 * d + t, 20 * d + t}) {
      const Rigid p = s.Mount(t), q = s.Mount(later);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.translation[i], q.translation[i], 1e-9);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.rotation[i][k], q.rotation[i][k], 1e-12);
      }
    }
  }
}

TEST(SceneLine, TheStepShowsBothLevels) {
  const Scene s = *Scene::Named("step");
  const SceneObject& o = s.object();
  int lower = 0, upper = 0;
  for (const LinePoint& p : s.LaserLine(1.0)) {
    const double above = Dot(o.normal(), p.armPoint) - Dot(o.normal(), o.point());
    if (std::fabs(above) < 1e-9) ++lower;
    if (std::fabs(above - o.height()) < 1e-9) ++upper;
  }
  EXPECT_GT(lower, 200);
  EXPECT_GT(upper, 200);
}

class Frames : public ::testing::Test {
 protected:
  Frames() : scene(std::make_shared<Scene>(*Scene::Named("sphere"))) {}
  std::vector<std::uint8_t> Render(SceneImageSource& source, std::uint32_t number,
                                   std::uint16_t laserPower = 0, std::uint16_t integrationLines = 0,
                                   bool dlpc = true) {
    scansim::FrameInfo info;
    info.laserPower = laserPower;
    info.dlpcEnabled = dlpc;
    info.integrationLines = integrationLines;
    info.imageNumber = number;
    info.timestamp = 1000000;
    info.x1 = 100;
    info.y1 = 50;
    info.x2 = 1179;
    info.y2 = 1000;
    std::vector<std::uint8_t> block;
    source.Render(info, block);
    return block;
  }
  std::shared_ptr<Scene> scene;
};

TEST_F(Frames, AreReproducibleAndNoisy) {
  SceneImageSource one(scene), two(scene);
  const auto a = Render(one, 7);
  EXPECT_EQ(Render(one, 7), a);
  EXPECT_EQ(Render(two, 7), a);
  const auto b = Render(one, 8);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  scene->SetSeed(2);
  SceneImageSource other(scene);
  EXPECT_NE(Render(other, 7), a);
}

TEST_F(Frames, AreOfTheTimeStampOrOfTheClock) {
  SceneImageSource stamped(scene, 0.2);  // the frames' stamps are at 1 s
  double now = 1.2;
  SceneImageSource clocked(scene, [&now] { return now; });
  const auto a = Render(stamped, 4), b = Render(clocked, 4);
  const size_t header = scansim::TestPatternSource::kHeaderSize;
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin() + header, a.end(), b.begin() + header));
  now = 1.3;
  const auto c = Render(clocked, 4);
  EXPECT_FALSE(std::equal(a.begin() + header, a.end(), c.begin() + header));
}

TEST_F(Frames, DrawTheLineWithItsProfileInTheWindow) {
  SceneImageSource source(scene);
  const auto block = Render(source, 3);
  const int width = 1080;
  ASSERT_EQ(block.size(), scansim::TestPatternSource::kHeaderSize + size_t{width} * 951);
  const std::uint8_t* image = block.data() + scansim::TestPatternSource::kHeaderSize;
  const ScannerModel& m = scene->scanner();
  int checked = 0;
  for (const LinePoint& p : scene->LaserLine(1.0)) {
    const int column = p.column - 50;
    if (column < 0 || column >= 951 || p.row < 110 || p.row > 1169) continue;
    // The centre of gravity of the column above the background is the line's row.
    double area = 0, moment = 0;
    for (int r = static_cast<int>(p.row) - 8; r <= static_cast<int>(p.row) + 8; ++r) {
      const double value = image[static_cast<size_t>(column) * width + (r - 100)] - m.background;
      area += value;
      moment += value * r;
    }
    EXPECT_NEAR(moment / area, p.row, 0.3);
    EXPECT_NEAR(area, m.peak * m.sigma * std::sqrt(2 * M_PI), 0.1 * area);
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

TEST_F(Frames, ThePeakFollowsLaserPowerTimesExposureAndClips) {
  struct Case {
    std::uint16_t power, lines;
    bool dlpc;
    double peak;  // above the background
  } cases[] = {
      {0, 0, true, 180},        // the power regulated, the exposure never set: the reference
      {0, 10, true, 90},        // the power regulated, half the exposure
      {0, 20, false, 0},        // the laser dark
      {2048, 20, false, 180},   // the reference
      {1024, 20, false, 90},    // half the power
      {2048, 10, false, 90},    // half the exposure
      {1024, 40, false, 180},   // the two make up for each other
      {4095, 45, false, 245},   // far above: clipped at 255
  };
  SceneImageSource source(scene);
  const ScannerModel& m = scene->scanner();
  const int width = 1080;
  for (const Case& c : cases) {
    const auto block = Render(source, 3, c.power, c.lines, c.dlpc);
    const std::uint8_t* image = block.data() + scansim::TestPatternSource::kHeaderSize;
    // The brightest pixel of each column of the line: the peak, give or take noise and the
    // sampling of the profile.
    int checked = 0;
    for (const LinePoint& p : scene->LaserLine(1.0)) {
      const int column = p.column - 50;
      if (column < 0 || column >= 951 || p.row < 110 || p.row > 1169) continue;
      int brightest = 0;
      for (int r = static_cast<int>(p.row) - 3; r <= static_cast<int>(p.row) + 3; ++r) {
        brightest = std::max<int>(brightest, image[static_cast<size_t>(column) * width + (r - 100)]);
      }
      EXPECT_NEAR(brightest - m.background, c.peak, 0.12 * c.peak + 8) << c.power << " " << c.lines;
      ++checked;
    }
    EXPECT_GT(checked, 200);
  }
}

}  // namespace
}  // namespace scene
