// The scene's tactile path: the arm's kinematics put the ball at the tip radius off the
// object's surface at every touch, the button goes down and up while it rests there, and the
// probe never enters the object on its way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulators/scene/scene_tactile.h"

namespace scene {
namespace {

double Distance(const Vec3& a, const Vec3& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The third column of the rotation, which is the tool's z axis in the arm frame. It points from
// the probe towards the object.
Vec3 Axis(const Rigid& pose) {
  return {pose.rotation[0][2], pose.rotation[1][2], pose.rotation[2][2]};
}

class TactileOn : public ::testing::TestWithParam<const char*> {
 protected:
  TactileOn() : m_scene(*Scene::Named(GetParam())) {}
  Scene m_scene;
};

TEST_P(TactileOn, EachTouchRestsTheBallAtItsRadiusOffTheSurfaceFromOutside) {
  const auto path = TactilePath::Make(m_scene);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->touches().size(), 5u);
  for (const Touch& touch : path->touches()) {
    SCOPED_TRACE(touch.arrive);
    EXPECT_NEAR(m_scene.object().SurfaceDistance(touch.surface), 0, 1e-9);
    // Samples the rest in eighths of its length, so leave must come after arrive or the step would
    // be zero and the loop would not end.
    for (double t = touch.arrive; t <= touch.leave; t += (touch.leave - touch.arrive) / 8) {
      const Rigid tool = path->Tool(t);
      // The object's own geometry, not the path's record, says where the surface is.
      EXPECT_NEAR(m_scene.object().SurfaceDistance(tool.translation), path->radius(), 1e-9);
      EXPECT_LT(Distance(tool.translation, touch.centre), 1e-9);
      const Vec3 axis = Axis(tool);
      // The axis points into the surface and the normal out of it, so head-on contact gives -1 and
      // a tilt of 60 degrees gives -cos 60 = -0.5.
      EXPECT_LT(axis[0] * touch.normal[0] + axis[1] * touch.normal[1] +
                    axis[2] * touch.normal[2], -0.5)
          << "the probe comes from outside, within 60 degrees of the normal";
      // The joint angles must hold still too: a redundant arm could keep the ball in place while
      // its joints move.
      for (int j = 0; j < 7; ++j) EXPECT_NEAR(path->At(t)[j], touch.angles[j], 1e-12);
    }
  }
}

TEST_P(TactileOn, TheTouchesAreApartAndTheButtonIsDownOnlyWhileTheBallRests) {
  const auto path = TactilePath::Make(m_scene);
  ASSERT_TRUE(path);
  const std::vector<Touch>& touches = path->touches();
  // Starting from zero makes the first touch arrive after the path begins; later ones must arrive
  // after the one before has left.
  double previous = 0;
  for (size_t k = 0; k < touches.size(); ++k) {
    SCOPED_TRACE(k);
    const Touch& touch = touches[k];
    EXPECT_GT(touch.arrive, previous);
    EXPECT_GT(touch.press, touch.arrive);
    EXPECT_GT(touch.release, touch.press);
    EXPECT_LT(touch.release, touch.leave);
    EXPECT_TRUE(path->Pressed((touch.press + touch.release) / 2));
    // One millisecond either side of the press interval the button has to be up already.
    EXPECT_FALSE(path->Pressed(touch.press - 1e-3));
    EXPECT_FALSE(path->Pressed(touch.release + 1e-3));
    // Comparing with earlier touches only still covers each pair once.
    for (size_t j = 0; j < k; ++j) {
      EXPECT_GT(Distance(touches[j].surface, touch.surface), 5.0) << "apart from touch " << j;
    }
    previous = touch.leave;
  }
  EXPECT_GT(path->duration(), previous);
  EXPECT_FALSE(path->Pressed(path->duration()));
}

TEST_P(TactileOn, TheBallNeverEntersTheObject) {
  const auto path = TactilePath::Make(m_scene);
  ASSERT_TRUE(path);
  double closest = 1e9;
  // Runs half a second past the end, so the pose given after the path has finished is checked as
  // well.
  for (double t = 0; t <= path->duration() + 0.5; t += 0.002) {
    closest = std::min(closest, m_scene.object().SurfaceDistance(path->Tool(t).translation));
  }
  // The distance is taken from the ball's centre, so touching means one radius, not zero. The 1e-9
  // leaves room for rounding while the ball rests.
  EXPECT_GT(closest, path->radius() - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Scene, TactileOn, ::testing::Values("plane", "sphere", "step", "plate"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Tactile, ThePlanSetsTheTouchesAndTheirTimes) {
  const Scene s = *Scene::Named("sphere");
  TactilePlan plan;
  plan.touches = 3;
  plan.radius = 1.5;
  plan.start = 1.0;
  const auto path = TactilePath::Make(s, plan);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->touches().size(), 3u);
  const Touch& first = path->touches()[0];
  // The times build on each other: with start at 1.0 the ball arrives at 1.0 + move + approach,
  // and press and leave are both counted from that arrival.
  EXPECT_DOUBLE_EQ(first.arrive, plan.start + plan.move + plan.approach);
  EXPECT_DOUBLE_EQ(first.press, first.arrive + plan.pressAfter);
  EXPECT_DOUBLE_EQ(first.release, first.press + plan.pressFor);
  EXPECT_DOUBLE_EQ(first.leave, first.arrive + plan.hold);
  EXPECT_NEAR(Distance(first.centre, first.surface), 1.5, 1e-12);
  // The first touch is aimed along the probe as it rests: straight at the sphere's centre.
  const Rigid rest = path->Tool(0);
  // At time 0 the tool is still in its rest pose, as the plan starts moving at 1.0.
  const Vec3 toCentre{s.object().point()[0] - rest.translation[0],
                      s.object().point()[1] - rest.translation[1],
                      s.object().point()[2] - rest.translation[2]};
  const Vec3 axis = Axis(rest);
  const double along = axis[0] * toCentre[0] + axis[1] * toCentre[1] + axis[2] * toCentre[2];
  // The projection on the unit axis equals the full distance only if the axis points exactly at
  // the centre; any tilt makes it shorter.
  EXPECT_NEAR(along, Distance(rest.translation, s.object().point()), 1e-6);
  // Contact from outside puts the ball's centre at the sphere's radius plus the tip's 1.5 from the
  // sphere's centre.
  EXPECT_NEAR(Distance(first.centre, s.object().point()), s.object().radius() + 1.5, 1e-9);
}

TEST(Tactile, ATouchThatMissesTheObjectMakesNoPath) {
  TactilePlan plan;
  plan.spread = 60;  // aimed past the sphere
  EXPECT_FALSE(TactilePath::Make(*Scene::Named("sphere"), plan));
}

}  // namespace
}  // namespace scene
