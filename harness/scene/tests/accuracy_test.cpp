// A scan's points against the scene's true object: points laid on a known surface by hand pass,
// and a constant offset of them, which a fit with a free centre would not see, fails by the
// offset laid on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/scene/scene_accuracy.h"

namespace {

using scene::SceneObject;
using scene::Vec3;

double MeasureOf(const scene::Accuracy& a, const std::string& name) {
  for (const scene::Measure& m : a.measures) {
    if (m.name == name) return m.value;
  }
  ADD_FAILURE() << "no measure " << name;
  return -1;
}

// A cap of the sphere of radius 20 about (10, 20, 30), seen from +z.
std::vector<Vec3> SphereCap(const Vec3& shift) {
  std::vector<Vec3> points;
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) {
      const double polar = 1.2 * i / 29.0, azimuth = 2 * M_PI * j / 30.0;
      points.push_back({10 + 20 * std::sin(polar) * std::cos(azimuth) + shift[0],
                        20 + 20 * std::sin(polar) * std::sin(azimuth) + shift[1],
                        30 + 20 * std::cos(polar) + shift[2]});
    }
  }
  return points;
}

// A grid on z = 5 (lower level) and, for x > 0, z = 5 + 3 (the step's upper level).
std::vector<Vec3> StepGrid(double upperShift) {
  std::vector<Vec3> points;
  for (int i = -20; i <= 20; ++i) {
    for (int j = -10; j <= 10; ++j) {
      if (i == 0) continue;
      const double x = i, y = j;
      points.push_back({x, y, x > 0 ? 8 + upperShift : 5});
    }
  }
  return points;
}

TEST(Accuracy, PointsOnTheTrueSphereAreWithinAndAShiftedScanIsOffByItsShift) {
  const SceneObject sphere = SceneObject::Sphere({10, 20, 30}, 20);
  const scene::Accuracy exact = scene::JudgeScan(sphere, SphereCap({0, 0, 0}));
  EXPECT_TRUE(exact.Within()) << exact.Text();
  EXPECT_NEAR(MeasureOf(exact, "rms distance to the true surface"), 0, 1e-9);

  // 0.03 mm along x: the fitted centre is off by it, the distances stay small on the cap's top.
  const scene::Accuracy shifted = scene::JudgeScan(sphere, SphereCap({0.03, 0, 0}));
  EXPECT_NEAR(MeasureOf(shifted, "fitted centre off the true centre"), 0.03, 1e-6);
  EXPECT_NEAR(MeasureOf(shifted, "fitted radius off the true radius"), 0, 1e-6);
  EXPECT_FALSE(shifted.Within());
  EXPECT_NE(shifted.Text().find("fit: FAIL (outside: fitted centre off the true centre)"),
            std::string::npos)
      << shifted.Text();
}

TEST(Accuracy, AStepsLevelsAndHeightAreCheckedAgainstTheTrueOnes) {
  const SceneObject step = SceneObject::Step({0, 0, 5}, {0, 0, 1}, {1, 0, 0}, 3);
  const scene::Accuracy exact = scene::JudgeScan(step, StepGrid(0));
  EXPECT_TRUE(exact.Within()) << exact.Text();
  EXPECT_NEAR(MeasureOf(exact, "fitted step height off the true height"), 0, 1e-9);

  const scene::Accuracy high = scene::JudgeScan(step, StepGrid(0.05));
  EXPECT_NEAR(MeasureOf(high, "fitted upper level off the true one"), 0.05, 1e-9);
  EXPECT_NEAR(MeasureOf(high, "fitted lower level off the true one"), 0, 1e-9);
  EXPECT_NEAR(MeasureOf(high, "fitted step height off the true height"), 0.05, 1e-9);
  EXPECT_NEAR(MeasureOf(high, "largest distance to the true surface"), 0.05, 1e-9);
  EXPECT_FALSE(high.Within());
}

TEST(Accuracy, APlaneOffsetAndTiltAreCheckedAgainstTheTruePlane) {
  const SceneObject plane = SceneObject::Plane({0, 0, 5}, {0, 0, 1});
  std::vector<Vec3> lifted, tilted;
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) {
      lifted.push_back({double(i), double(j), 5.04});
      // 0.05 degrees about y: z grows by tan(0.05 deg) per mm of x.
      tilted.push_back({double(i), double(j), 5 + i * std::tan(0.05 * M_PI / 180)});
    }
  }
  const scene::Accuracy up = scene::JudgeScan(plane, lifted);
  EXPECT_NEAR(MeasureOf(up, "fitted plane off the true plane"), 0.04, 1e-9);
  EXPECT_NEAR(MeasureOf(up, "fitted plane's tilt off the true normal"), 0, 1e-9);
  EXPECT_FALSE(up.Within());
  const scene::Accuracy turned = scene::JudgeScan(plane, tilted);
  EXPECT_NEAR(MeasureOf(turned, "fitted plane's tilt off the true normal"), 0.05, 1e-9);
  EXPECT_NEAR(MeasureOf(turned, "fitted plane off the true plane"), 0, 1e-9);
  EXPECT_FALSE(turned.Within());
}

// The summary gives the true geometry beside the fitted one, not only their differences.
TEST(Accuracy, TheTextGivesTheTrueAndTheFittedValuesSideBySide) {
  const scene::Accuracy shifted =
      scene::JudgeScan(SceneObject::Sphere({10, 20, 30}, 20), SphereCap({0.03, 0, 0}));
  EXPECT_NE(shifted.Text().find("sphere centre (mm): true (10.0000, 20.0000, 30.0000), fitted "
                                "(10.0300, 20.0000, 30.0000)\n"),
            std::string::npos)
      << shifted.Text();
  EXPECT_NE(shifted.Text().find("sphere radius: true 20.0000 mm, fitted 20.0000 mm\n"),
            std::string::npos)
      << shifted.Text();

  const scene::Accuracy high =
      scene::JudgeScan(SceneObject::Step({0, 0, 5}, {0, 0, 1}, {1, 0, 0}, 3), StepGrid(0.05));
  for (const char* line : {"step normal: true (0.0000, 0.0000, 1.0000), fitted (0.0000, 0.0000, 1.0000)\n",
                           "lower level along the true normal: true 0.0000 mm, fitted 0.0000 mm\n",
                           "upper level along the true normal: true 3.0000 mm, fitted 3.0500 mm\n",
                           "step height: true 3.0000 mm, fitted 3.0500 mm\n"}) {
    EXPECT_NE(high.Text().find(line), std::string::npos) << line << high.Text();
  }

  std::vector<Vec3> tilted;
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) tilted.push_back({double(i), double(j), 5 + i * 0.01});
  }
  // z = 5 + 0.01 x: the normal is (-0.01, 0, 1) made unit.
  const scene::Accuracy turned = scene::JudgeScan(SceneObject::Plane({0, 0, 5}, {0, 0, 1}), tilted);
  EXPECT_NE(turned.Text().find("plane normal: true (0.0000, 0.0000, 1.0000), fitted (-0.0100, "
                               "0.0000, 1.0000)\n"),
            std::string::npos)
      << turned.Text();
}

TEST(Accuracy, TooFewPointsFail) {
  const SceneObject plane = SceneObject::Plane({0, 0, 5}, {0, 0, 1});
  const scene::Accuracy a = scene::JudgeScan(plane, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
  EXPECT_FALSE(a.Within());
  EXPECT_NE(a.Text().find("fit: FAIL (3 points"), std::string::npos) << a.Text();
}

}  // namespace
