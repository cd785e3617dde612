// Purpose: the plate stands where the scene puts it, the nine steps sweep the scanner over its
// faces as the plate qualification asks, and their arm paths put the mount on the steps' poses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulators/arvo/arm_model.h"
#include "simulators/scene/scene_plate.h"
#include "simulators/scene/scene_vec.h"

namespace scene {
namespace {

using namespace vec;

Vec3 Column(const Rigid& r, int c) { return {r.rotation[0][c], r.rotation[1][c], r.rotation[2][c]}; }

TEST(ScenePlate, TheBoxHasItsFacesWhereTheyAreSet) {
  const PlateScene s(200);
  const SceneObject& p = s.plate();
  EXPECT_EQ(p.kind(), SceneObject::Kind::kPlate);
  const Vec3 c = p.point(), n = p.normal(), w = p.across(), l = s.along();
  EXPECT_NEAR(Dot(n, w), 0, 1e-15);
  EXPECT_NEAR(Norm(l), 1, 1e-15);
  // The top face, the side faces 100 mm either side, the end faces 200 mm away, the bottom.
  for (const Vec3& q : {c, Add(c, Scale(w, 100)), Add(c, Scale(w, -100)), Add(c, Scale(l, 200)),
                        Add(c, Scale(n, -40)), Add(Add(c, Scale(w, 100)), Scale(n, -20))}) {
    EXPECT_NEAR(p.SurfaceDistance(q), 0, 1e-12);
  }
  EXPECT_NEAR(p.SurfaceDistance(Add(c, Scale(n, 7))), 7, 1e-12);
  EXPECT_NEAR(p.SurfaceDistance(Add(Add(c, Scale(w, 130)), Scale(n, -20))), 30, 1e-12);
  EXPECT_NEAR(p.SurfaceDistance(Add(c, Scale(n, -10))), -10, 1e-12);
  // The standard scene's plate is 200 mm wide; another width moves the side faces.
  EXPECT_EQ(Scene::Named("plate")->object().width(), 200);
  EXPECT_NEAR(PlateScene(150).plate().SurfaceDistance(Add(c, Scale(w, 75))), 0, 1e-12);
}

// Where the middle ray of each step lands: on the top (n . q = n . c) or on a side.
TEST(ScenePlate, EveryStepLightsItsFace) {
  const PlateScene s;
  const SceneObject& p = s.plate();
  const Vec3 c = p.point(), n = p.normal(), w = p.across();
  for (int step = 0; step < PlateScene::kSteps; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(s.StripeTimes(step).size(), step == 8 ? 20u : 10u);
    for (double t : s.StripeTimes(step)) {
      const Rigid pose = s.ScannerPose(step, t);
      const auto lit = s.LitPoint(step, t, 0);
      ASSERT_TRUE(lit);
      const Vec3 q = pose.Apply(*lit);
      EXPECT_NEAR(p.SurfaceDistance(q), 0, 1e-9);
      if (step < 2) {
        EXPECT_NEAR(Dot(Sub(q, c), w), step == 0 ? 100 : -100, 1e-9);
        EXPECT_NEAR(Dot(Sub(q, c), n), -20, 1e-9);
        EXPECT_NEAR((*lit)[2], 130, 1e-9);
      } else {
        EXPECT_NEAR(Dot(Sub(q, c), n), 0, 1e-9);
        EXPECT_GE((*lit)[2], 82);
        EXPECT_LE((*lit)[2], 178);
      }
    }
  }
}

// The tilted and fast passes cross the field of view's depth (80 to 180 mm): their stripes'
// middle rays land once (twice for the fast pass) in each tenth of it.
TEST(ScenePlate, ThePassesAlongTheViewCoverTheDepth) {
  const PlateScene s;
  for (int step = 4; step < PlateScene::kSteps; ++step) {
    SCOPED_TRACE(step);
    std::vector<int> band(10, 0);
    for (double t : s.StripeTimes(step)) {
      const double depth = (*s.LitPoint(step, t, 0))[2];
      ++band[static_cast<int>((depth - 80) / 10)];
    }
    for (int b = 0; b < 10; ++b) EXPECT_EQ(band[b], step == 8 ? 2 : 1) << b;
  }
}

TEST(ScenePlate, TheStepsMoveAsThePlateQualificationAsks) {
  const PlateScene s;
  const Vec3 n = s.plate().normal(), w = s.plate().across(), l = s.along();
  const Rigid plane1 = s.ScannerPose(2, 0);
  // Sides: still. Planes: along, then across, laser lines square to the plate, 160 mm or more.
  EXPECT_EQ(Norm(s.Velocity(0, 0.5)), 0);
  EXPECT_NEAR(Dot(s.Velocity(2, 1), l), 32, 1e-12);
  EXPECT_NEAR(Dot(s.Velocity(3, 1), w), 32, 1e-12);
  EXPECT_NEAR(Norm(Sub(s.ScannerPose(2, s.Duration(2)).translation, plane1.translation)), 200,
              1e-9);
  EXPECT_NEAR(Norm(Sub(s.ScannerPose(3, s.Duration(3)).translation,
                       s.ScannerPose(3, 0).translation)),
              180, 1e-9);
  EXPECT_NEAR(Dot(Column(plane1, 0), w), 1, 1e-15);
  EXPECT_NEAR(Dot(Column(s.ScannerPose(3, 0), 0), l), 1, 1e-15);
  // Orientations: tilted by 45 degrees from the first plane pass, moving along their view.
  for (int step = 4; step < 8; ++step) {
    const Rigid a = s.ScannerPose(step, 0);
    double trace = 0;
    for (int k = 0; k < 3; ++k) trace += Dot(Column(a, k), Column(plane1, k));
    EXPECT_NEAR(std::acos((trace - 1) / 2), M_PI / 4, 1e-12) << step;
    EXPECT_NEAR(Dot(s.Velocity(step, 1), Column(a, 2)), 30, 1e-12);
  }
  // Velocity: 100 mm/s towards the plate, then away.
  EXPECT_NEAR(Dot(s.Velocity(8, 0.5), n), -100, 1e-12);
  EXPECT_NEAR(Dot(s.Velocity(8, 1.0), n), 100, 1e-12);
  EXPECT_NEAR(Norm(Sub(s.ScannerPose(8, 1.92).translation, s.ScannerPose(8, 0).translation)), 0,
              1e-9);
}

TEST(ScenePlate, TheArmPathsPutTheMountOnTheSteps) {
  const PlateScene s;
  for (int step = 0; step < PlateScene::kSteps; ++step) {
    SCOPED_TRACE(step);
    const auto path = s.Path(step);
    for (double t : {0.0, s.Duration(step) * 0.37, s.Duration(step)}) {
      const Rigid want = s.MountPose(step, t);
      const Rigid got = s.scene().MountOf(path->At(t));
      EXPECT_NEAR(Norm(Sub(got.translation, want.translation)), 0, 1e-9);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(Dot(Column(got, k), Column(want, k)), 1, 1e-12);
      EXPECT_EQ(path->At(t)[6], 0);
    }
  }
}

TEST(ScenePlate, TheArmSimulatorPlaysAStepsPath) {
  const PlateScene s;
  arvosim::ArmModel model(s.scene().arm(), s.Path(2));
  ASSERT_FALSE(model.Handle({'I', 8, 4}, 0.0));  // the automatic stream at 125 Hz
  const auto frames = model.DueFrames(2.0);
  ASSERT_GT(frames.size(), 200u);
  for (std::uint16_t counter = 240; counter < 250; ++counter) {
    const auto angles = model.AnglesOfFrame(counter);
    const auto t = model.TimeOfFrame(counter);
    ASSERT_TRUE(angles && t);
    // The frame's angles, to the encoders' counts, put the mount on the step's pose.
    const Rigid got = s.scene().MountOf(*angles), want = s.MountPose(2, *t);
    EXPECT_LT(Norm(Sub(got.translation, want.translation)), 0.01) << counter;
  }
}

}  // namespace
}  // namespace scene
