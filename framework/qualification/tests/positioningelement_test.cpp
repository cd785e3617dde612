// The positioning elements: head rotations from angles and back, the decompositions, the
// indexed-angle search, angle comparison, and the kinds' binary and tagged forms.
#include "framework/qualification/mpositioningelement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tooloffset_testing.h"

namespace {

using namespace tooloffset_testing;

// These take degrees; the second argument of ElementaryRotation is the axis, 0 for x, 1 for y and
// 2 for z.
MTransform3D RotZ(double deg) { return MTransform3D::ElementaryRotation(Rad(deg), 2); }
MTransform3D RotY(double deg) { return MTransform3D::ElementaryRotation(Rad(deg), 1); }
MTransform3D RotX(double deg) { return MTransform3D::ElementaryRotation(Rad(deg), 0); }

// Multiplies left to right from the identity, so the factors are listed in chain order, mount side
// first.
MTransform3D Product(std::initializer_list<MTransform3D> factors) {
  MTransform3D p;
  for (const MTransform3D& f : factors) p.PostMultiply(f);
  return p;
}

// Elements with non-trivial static geometry, as a configuration builds them.
MToolOffsetPH10 MakePH10() {
  MToolOffsetPH10 e;
  // Mount and probe both carry a rotation as well as an offset. A complete pose gives its head
  // angles back only if HeadTransform removes both.
  e.SetMountTransform(Rigid(180, 0, 0, 0, 0, -35));
  e.SetProbeTransform(Rigid(0, 0, 180, 0, -28, -285));
  return e;
}

MToolOffsetWrist MakeWrist(bool flip) {
  MToolOffsetWrist e;
  // The flag has to be in place before angles are set, because Roll reads it when component 1 is
  // built.
  e.SetFlipRoll(flip);
  e.SetMountTransform(Rigid(0, 0, 90, 0, 0, -35));
  // The arm is a pure translation: it shifts the tilt axis without turning it, so the ZXZ
  // decomposition still yields the angles that were set.
  e.SetComponent(2, MTransform3D::Translation(80, 0, 0));
  e.SetComponent(4, Rigid(0, 0, -90, -28, 0, -355));
  return e;
}

MToolOffsetPHS3 MakePHS3() {
  MToolOffsetPHS3 e;
  e.SetMountTransform(Rigid(0, 0, 0, 0, 0, -35));
  // Links 2 and 4 are pure translations. ComputeAngles does not look at them, so a rotation here
  // would keep the set angles from coming back.
  e.SetComponent(2, MTransform3D::Translation(117, 0, 0));
  e.SetComponent(4, MTransform3D::Translation(0, 0, -65));
  e.SetComponent(6, Rigid(0, 0, 180, 0, 28, -205));
  return e;
}

// Pins the constructor arguments of each kind: degrees of freedom, chain length and the position
// of the correction.
TEST(PositioningElement, KindsHaveTheirChains) {
  struct Case {
    std::unique_ptr<MPositioningElement> element;
    int type, dof, components, position;
    const TCHAR* name;
  };
  Case cases[] = {
      {std::make_unique<MToolOffsetPH10>(), 1, 2, 3, 1, _T("MToolOffsetPH10")},
      {std::make_unique<MToolOffsetWrist>(), 2, 2, 5, 1, _T("MToolOffsetWrist")},
      {std::make_unique<MToolOffsetPHS3>(), 3, 3, 7, 1, _T("MToolOffsetPHS3")},
      {std::make_unique<MToolOffsetNoDegreesOfFreedom>(), 4, 0, 1, 0,
       _T("MToolOffsetNoDegreesOfFreedom")},
  };
  for (const Case& c : cases) {
    const MPositioningElement& e = *c.element;
    EXPECT_EQ(e.GetType(), c.type);
    EXPECT_EQ(e.GetDegreesOfFreedom(), c.dof);
    ASSERT_EQ(e.GetNumComponents(), c.components);
    EXPECT_EQ(e.GetCorrectionPosition(), c.position);
    // Static geometry sits at even indices and rotations at odd ones. The fixed mount has index 0
    // alone and so passes as well.
    for (int i = 0; i < c.components; ++i) EXPECT_EQ(e.IsStatic(i), i % 2 == 0) << c.type;
    EXPECT_EQ(e.GetDynClass().GetName(), MString(c.name));
    EXPECT_EQ(e.GetDynClass().GetBase()->GetName(), MString(_T("MPositioningElement")));
    // ClonePositioningElement and CreateNew hand over objects made with new, so the unique_ptr
    // takes ownership. The class names show that the derived type survives a call through the
    // base.
    std::unique_ptr<MPositioningElement> clone(e.ClonePositioningElement());
    EXPECT_EQ(clone->GetDynClass().GetName(), MString(c.name));
    std::unique_ptr<MDynObject> fresh(e.CreateNew());
    EXPECT_EQ(fresh->GetDynClass().GetName(), MString(c.name));
  }
}

// Pins the sign of A and the order of the two factors, once by hand and once against elementary
// rotations.
TEST(PH10, HeadRotationIsRzBTimesRyMinusA) {
  MToolOffsetPH10 e;
  const double angles[] = {90, 0};
  e.SetAngles(angles, 2);
  // Ry(-90): z turns onto -x.
  MTransform3D expected;
  // From the identity only four entries change, as cos 90 is 0 and sin 90 is 1. The tolerance is
  // needed because the computed cosine of 90 degrees is not exactly 0.
  expected(0, 0) = 0, expected(0, 2) = -1, expected(2, 0) = 1, expected(2, 2) = 0;
  ExpectNear(e.GetComponent(1), expected, 1e-15);
  // Both angles are non-zero here, so swapping the factors would change the result.
  const double more[] = {30, 45};
  e.SetAngles(more, 2);
  ExpectNear(e.GetComponent(1), Product({RotZ(45), RotY(-30)}), 1e-15);
}

TEST(PH10, AnglesReadBackOnTheGrid) {
  struct Case {
    double a, b, expectA, expectB;
  };
  // Rounding goes to the nearest multiple of 7.5. 31 is 4.13 steps and gives 30, -3.8 is -0.51
  // steps and gives -7.5, and -176 is -23.47 steps and gives -172.5.
  for (const Case c : {Case{30, 45, 30, 45}, Case{31, 44, 30, 45}, Case{3.7, -3.8, 0, -7.5},
                       Case{105, 172, 105, 172.5}, Case{0, -176, 0, -172.5}}) {
    MToolOffsetPH10 e = MakePH10();
    const double in[] = {c.a, c.b};
    e.SetAngles(in, 2);
    double out[2] = {0, 0};
    int n = 0;
    e.GetAngles(out, &n);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(out[0], c.expectA) << c.a;
    EXPECT_DOUBLE_EQ(out[1], c.expectB) << c.b;
  }
}

TEST(PH10, SettingAnglesDiscardsQualificationButKeepsTheFit) {
  MToolOffsetPH10 e = MakePH10();
  // The fit and the qualification get different maps, so the checks below can tell which of the
  // two was dropped.
  e.SetFittedMountAndProbe(true, Rigid(1, 2, 3, 0, 0, -36), Rigid(0, 0, 181, 0, -28, -284),
                           MakeMap(1));
  ASSERT_TRUE(e.SetQualification(true, Rigid(1, 1, 1, 1, 1, 1), MakeMap(2)));
  const double angles[] = {15, 30};
  e.SetAngles(angles, 2);
  EXPECT_FALSE(e.IsQualified());
  ExpectBitEqual(e.GetCorrection(), MTransform3D());
  EXPECT_TRUE(e.AreComponentsFittedFor(MakeMap(1)));
  // With the correction back at identity, the complete transform is the plain product of the three
  // components.
  ExpectNear(e.GetCompleteTransform(),
             Product({e.GetComponent(0), e.GetComponent(1), e.GetComponent(2)}), 1e-12);
}

TEST(PH10, DecompositionChoosesNonNegativeA) {
  double a = 0, b = 0, c = 0;
  // Decompose first finds rolls 30 and 40 with theta 20. As theta is positive, both rolls move by
  // 180 to -150 and -140, and A becomes 20.
  MToolOffsetPH10::Decompose(Product({RotZ(30), RotY(20), RotZ(40)}), a, b, c);
  EXPECT_NEAR(a, Rad(20), 1e-12);
  EXPECT_NEAR(b, Rad(-150), 1e-12);
  EXPECT_NEAR(c, Rad(-140), 1e-12);
  // The equivalent solution is the same rotation.
  ExpectNear(Product({RotZ(-150), RotY(-20), RotZ(-140)}), Product({RotZ(30), RotY(20), RotZ(40)}),
             1e-12);

  // The last row first gives psi as -140, which leaves phi -150 and theta 50. The half-turn step
  // then brings back 30 and 40 with A = 50, so a pose the head can reach directly keeps its own
  // angles.
  MToolOffsetPH10::Decompose(Product({RotZ(30), RotY(-50), RotZ(40)}), a, b, c);
  EXPECT_NEAR(a, Rad(50), 1e-12);
  EXPECT_NEAR(b, Rad(30), 1e-12);
  EXPECT_NEAR(c, Rad(40), 1e-12);
}

TEST(PH10, DecompositionNearTheAxisFoldsTheRollTogether) {
  double a = 0, b = 0, c = 0;
  // Theta is 2, under the 3.75 limit. The raw rolls -150 and -140 add up to -290, which is 70 as a
  // half turn, and C is set to exactly 0.
  MToolOffsetPH10::Decompose(Product({RotZ(30), RotY(-2), RotZ(40)}), a, b, c);
  EXPECT_NEAR(std::fabs(a), Rad(2), 1e-12);
  EXPECT_NEAR(b, Rad(70), 1e-12);
  EXPECT_EQ(c, 0.0);
}

// ComputeAngles does not round, so off-grid angles must come back as well. Each kind gets the
// complete pose of an element with real mount and probe geometry.
TEST(PositioningElement, ComputeAnglesFindsTheHeadAnglesBack) {
  struct Case {
    double a0, a1, a2;
  };
  // A stays well above 3.75 degrees here, so the branch that folds the rolls together is not
  // entered. 33.3 and 100.1 lie off the grid.
  for (const Case c : {Case{37.5, -60, 0}, Case{33.3, 100.1, 0}, Case{90, 179, 0}}) {
    MToolOffsetPH10 e = MakePH10();
    const double in[] = {c.a0, c.a1};
    e.SetAngles(in, 2);
    double out[2] = {0, 0};
    int n = 0;
    ASSERT_TRUE(e.ComputeAngles(e.GetCompleteTransform(), out, &n));
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(out[0], c.a0, 1e-9);
    EXPECT_NEAR(out[1], c.a1, 1e-9);
  }
  // The wrist has to return a negative A such as -70, where the PH10 would report a positive A
  // with its roll turned by 180.
  for (const Case c : {Case{45, 30, 0}, Case{-70, -120, 0}, Case{100, 170, 0}}) {
    MToolOffsetWrist e = MakeWrist(false);
    const double in[] = {c.a0, c.a1};
    e.SetAngles(in, 2);
    double out[2] = {0, 0};
    int n = 0;
    ASSERT_TRUE(e.ComputeAngles(e.GetCompleteTransform(), out, &n));
    EXPECT_NEAR(out[0], c.a0, 1e-9);
    EXPECT_NEAR(out[1], c.a1, 1e-9);
  }
  // Every pose has a second triple: 20, 30, 40 is the same rotation as 200, -30, 220. The test
  // expects the triple that was set.
  for (const Case c : {Case{20, 30, 40}, Case{-100, 45.5, 10}, Case{170, 80, -60}}) {
    MToolOffsetPHS3 e = MakePHS3();
    const double in[] = {c.a0, c.a1, c.a2};
    e.SetAngles(in, 3);
    double out[3] = {0, 0, 0};
    int n = 0;
    ASSERT_TRUE(e.ComputeAngles(e.GetCompleteTransform(), out, &n));
    EXPECT_EQ(n, 3);
    EXPECT_NEAR(out[0], c.a0, 1e-9);
    EXPECT_NEAR(out[1], c.a1, 1e-9);
    EXPECT_NEAR(out[2], c.a2, 1e-9);
  }
}

TEST(PH10, IndexedSearchFindsAnExactGridPosition) {
  // With a cone of 0 the axis must match the target itself, so rounding in the cosine must not
  // cost an exact grid position.
  for (double cone : {0.0, 10.0}) {
    MToolOffsetPH10 e = MakePH10();
    // 52.5 is 7 steps and -112.5 is -15 steps, so the pose lies on the grid.
    const double in[] = {52.5, -112.5};
    e.SetAngles(in, 2);
    const MTransform3D target = e.GetCompleteTransform();
    MToolOffsetPH10 other = MakePH10();  // the search does not depend on the current angles
    double out[2] = {0, 0};
    int n = 0;
    double score = 0;
    ASSERT_TRUE(other.FindIndexedAngles(cone, target, out, &n, &score)) << cone;
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(out[0], 52.5);
    EXPECT_DOUBLE_EQ(out[1], -112.5);
    // The cone looks at the axis direction only; a score of 1 shows that the roll about it agrees
    // too.
    EXPECT_NEAR(score, 1.0, 1e-12);
  }
}

TEST(PH10, IndexedSearchStaysInsideTheCone) {
  MToolOffsetPH10 target = MakePH10();
  const double in[] = {50, 20};  // between grid positions
  target.SetAngles(in, 2);
  MToolOffsetPH10 e = MakePH10();
  double out[2] = {-1, -1};
  int n = 0;
  double score = 0;
  // 50 and 20 are each 2.5 degrees from 52.5 and 22.5, which puts that axis roughly 3 degrees away
  // and inside the cone of 5.
  ASSERT_TRUE(e.FindIndexedAngles(5.0, target.GetCompleteTransform(), out, &n, &score));
  EXPECT_EQ(n, 2);
  // A result on the grid divides by the step to a whole number.
  EXPECT_DOUBLE_EQ(out[0] / 7.5, std::round(out[0] / 7.5));
  EXPECT_DOUBLE_EQ(out[1] / 7.5, std::round(out[1] / 7.5));
  EXPECT_LE(score, 1.0);
  // The angles found are put on the element and measured with GetDirectionCosine, so the cone is
  // confirmed apart from the search.
  e.SetAngles(out, 2);
  double cosine = 0;
  ASSERT_TRUE(e.GetDirectionCosine(target.GetCompleteTransform(), &cosine));
  EXPECT_GE(cosine, std::cos(Rad(5.0)));

  // The starting row holds no axis within 0.5 degrees: nothing found, outputs untouched.
  const double off[] = {51.0, 20.0};
  // The nearest A to 51 is 52.5, already 1.5 degrees off.
  target.SetAngles(off, 2);
  // -1 is not a multiple of 7.5 and not a valid count, so any write by the search would show.
  out[0] = out[1] = -1;
  n = -1;
  EXPECT_FALSE(e.FindIndexedAngles(0.5, target.GetCompleteTransform(), out, &n, &score));
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(n, -1);
}

TEST(Wrist, IndexedSearchFindsAnExactGridPosition) {
  for (bool flip : {false, true}) {
    MToolOffsetWrist e = MakeWrist(flip);
    // -110 and 250 are one angle a full turn apart, each lying in the range its roll sense uses:
    // -180 to 180 plain, 0 to 360 flipped. Both angles are whole degrees, the step of the wrist
    // grid.
    const double in[] = {-37, flip ? 250.0 : -110.0};
    e.SetAngles(in, 2);
    double out[2] = {0, 0};
    int n = 0;
    double score = 0;
    // The searching wrist is a fresh one, but it needs the same flag, because the candidates are
    // built with its own Roll.
    ASSERT_TRUE(MakeWrist(flip).FindIndexedAngles(0.0, e.GetCompleteTransform(), out, &n, &score));
    EXPECT_DOUBLE_EQ(out[0], -37);
    EXPECT_DOUBLE_EQ(out[1], flip ? 250 : -110);
    EXPECT_NEAR(score, 1.0, 1e-12);
  }
}

// The flag affects component 1 alone. The tilt turns by the negated angle with or without it.
TEST(Wrist, FlipRollTurnsTheRollSense) {
  MToolOffsetWrist plain = MakeWrist(false);
  MToolOffsetWrist flipped = MakeWrist(true);
  const double in[] = {20, 30};
  plain.SetAngles(in, 2);
  flipped.SetAngles(in, 2);
  ExpectNear(plain.GetComponent(1), RotZ(-30), 1e-15);
  ExpectNear(flipped.GetComponent(1), RotZ(30), 1e-15);
  ExpectNear(plain.GetComponent(3), RotX(-20), 1e-15);

  // A roll of exactly 0: ComputeAngles reports 360 with FlipRoll, GetAngles 0.
  const double zero[] = {20, 0};
  flipped.SetAngles(zero, 2);
  double out[2] = {0, 0};
  int n = 0;
  // With phi at 0 the value tested is not below 0, so ComputeAngles takes the 360 - b branch.
  // GetAngles adds 360 only to negative angles and leaves 0 as it is.
  ASSERT_TRUE(flipped.ComputeAngles(flipped.GetCompleteTransform(), out, &n));
  EXPECT_NEAR(out[0], 20, 1e-9);
  EXPECT_DOUBLE_EQ(out[1], 360);
  flipped.GetAngles(out, &n);
  EXPECT_DOUBLE_EQ(out[1], 0);

  // A roll of 300 has the same matrix as -60, which is what atan2 returns before 360 is added.
  const double negative[] = {20, 300};
  flipped.SetAngles(negative, 2);
  flipped.GetAngles(out, &n);
  EXPECT_DOUBLE_EQ(out[1], 300) << "with FlipRoll B is reported in [0, 360)";
}

// An unset pose (NaN elements) or an infinite one has no grid position: nothing is found and
// the NaN never reaches the integer grid indices.
TEST(PositioningElement, NonFiniteTargetFindsNoIndexedAngles) {
  MTransform3D unset(true);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) unset(i, j) = NAN;
  MTransform3D infinite(true);
  // Two infinite entries are enough, as infinities turn into NaN in products and differences.
  infinite(0, 0) = INFINITY;
  infinite(1, 2) = -INFINITY;
  for (const MTransform3D& target : {unset, infinite}) {
    double out[2] = {-1, -1};
    int n = -1;
    double score = -1;
    // All outputs start at -1 and are shared by both calls, so the checks below cover both kinds
    // at once.
    EXPECT_FALSE(MakePH10().FindIndexedAngles(5.0, target, out, &n, &score));
    EXPECT_FALSE(MakeWrist(false).FindIndexedAngles(5.0, target, out, &n, &score));
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(score, -1);
  }
}

TEST(PHS3, IndexedAnglesAreTheDecomposedAnglesRounded) {
  MToolOffsetPHS3 e = MakePHS3();
  // The step is 0.1, so these round to 20.0, 30.1 and -40.0. The tilt moves most, by 0.04 degrees.
  const double in[] = {20.04, 30.06, -40.01};
  e.SetAngles(in, 3);
  double out[3] = {0, 0, 0};
  int n = 0;
  double score = 0;
  ASSERT_TRUE(e.FindIndexedAngles(1.0, e.GetCompleteTransform(), out, &n, &score));
  EXPECT_EQ(n, 3);
  EXPECT_NEAR(out[0], 20.0, 1e-9);
  EXPECT_NEAR(out[1], 30.1, 1e-9);
  EXPECT_NEAR(out[2], -40.0, 1e-9);
  // The turns move by a few hundredths of a degree, which changes a cosine near 1 by far less than
  // this tolerance.
  EXPECT_NEAR(score, 1.0, 1e-4);
  // PHS3 tries no other position, so a cone narrower than its rounding error gives no result even
  // though the target is the element's own pose.
  EXPECT_FALSE(e.FindIndexedAngles(0.001, e.GetCompleteTransform(), out, &n, &score))
      << "the rounded position tilts the axis by about 0.04 degrees";
}

TEST(PositioningElement, AnglesEqualFoldsEquivalentPositions) {
  MToolOffsetPH10 ph10 = MakePH10();
  const double at[] = {30, -90};
  ph10.SetAngles(at, 2);
  // 270 is -90 plus a full turn.
  const double same[] = {30, 270};
  // -97.5 folds to 262.5 against 270, a gap of one grid step and more than the tolerance of 1.
  const double other[] = {30, -97.5};
  EXPECT_TRUE(ph10.AnglesEqual(same, 2, 1e-9));
  EXPECT_FALSE(ph10.AnglesEqual(other, 2, 1.0));
  EXPECT_FALSE(ph10.AnglesEqual(same, 1, 1e-9)) << "one angle is not enough";

  MToolOffsetPHS3 phs3;
  // current is set on the element and read back rounded, while given goes to AnglesEqual as it is.
  struct Case {
    double current[3];
    double given[3];
    bool equal;
  };
  // In the first case the tilt is 0 and the turns add up to 30 on both sides. In the second, 10,
  // 200, 20 becomes 190, 160, 200. The last differs by 1 in its second turn and must stay unequal.
  for (const Case& c : {Case{{30, 0, 0}, {10, 0, 20}, true}, Case{{190, 160, 200}, {10, 200, 20}, true},
                        Case{{10, 180, 0}, {0, 180, 10}, true}, Case{{10, 20, 30}, {10, 20, 31}, false}}) {
    phs3.SetAngles(c.current, 3);
    EXPECT_EQ(phs3.AnglesEqual(c.given, 3, 1e-6), c.equal) << c.given[0] << " " << c.given[1];
    // Three angles are required, so a count of 2 is refused even where the full triples agree.
    EXPECT_FALSE(phs3.AnglesEqual(c.given, 2, 1e-6));
  }
  MToolOffsetNoDegreesOfFreedom fixed;
  // With no degrees of freedom there is nothing to compare, so a null pointer with a count of 0
  // counts as equal.
  EXPECT_TRUE(fixed.AnglesEqual(nullptr, 0, 0));
}

TEST(PositioningElement, AngleSteps) {
  double steps[4] = {0, 0, 0, 0};
  MToolOffsetPH10 ph10;
  // A count of 0 is reported as failure, not as an empty success.
  EXPECT_FALSE(ph10.GetAngleSteps(steps, 0));
  // Asking for more steps than the head has angles is allowed: the first two are 7.5 and further
  // ones are filled with 1.
  ASSERT_TRUE(ph10.GetAngleSteps(steps, 3));
  EXPECT_EQ(steps[0], 7.5);
  EXPECT_EQ(steps[1], 7.5);
  EXPECT_EQ(steps[2], 1.0);
  MToolOffsetPHS3 phs3;
  ASSERT_TRUE(phs3.GetAngleSteps(steps, 3));
  EXPECT_EQ(steps[2], 0.1);
  MToolOffsetNoDegreesOfFreedom fixed;
  EXPECT_FALSE(fixed.GetAngleSteps(steps, 3));
}

// The fixed mount clears its outputs when it refuses, whereas a failed PH10 or wrist search leaves
// them as they were. The starting values 5 and 7 make the clearing visible.
TEST(PositioningElement, UnsupportedOperationsOfTheFixedMount) {
  MToolOffsetNoDegreesOfFreedom fixed;
  double angles[3] = {0, 0, 0};
  int n = 5;
  double score = 7;
  double cosine = 7;
  EXPECT_FALSE(fixed.ComputeAngles(MTransform3D(), angles, &n));
  EXPECT_EQ(n, 0);
  // Set again because the call before has already cleared it.
  n = 5;
  EXPECT_FALSE(fixed.FindIndexedAngles(10, MTransform3D(), angles, &n, &score));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(score, 0);
  EXPECT_FALSE(fixed.GetDirectionCosine(MTransform3D(), &cosine));
  EXPECT_EQ(cosine, 0);
  MArray<double, double> list;
  fixed.GetAngles(list);
  EXPECT_EQ(list.GetSize(), 0);
  ExpectBitEqual(fixed.GetMountTransform(), MTransform3D());
}

TEST(PositioningElement, MountAndProbeAccessPerKind) {
  const MTransform3D probe = Rigid(0, 0, 180, 1, 2, 3);
  MToolOffsetNoDegreesOfFreedom fixed;
  fixed.SetProbeTransform(probe);
  fixed.SetMountTransform(Rigid(9, 9, 9, 9, 9, 9));  // ignored
  ExpectBitEqual(fixed.GetProbeTransform(), probe);
  // The chain is the probe alone, so the complete transform equals it bit for bit and the ignored
  // mount leaves no trace.
  ExpectBitEqual(fixed.GetCompleteTransform(), probe);

  MToolOffsetWrist wrist = MakeWrist(false);
  wrist.SetProbeTransform(probe);  // ignored: the configuration sets component 4
  ExpectBitEqual(wrist.GetProbeTransform(), Rigid(0, 0, -90, -28, 0, -355));

  MToolOffsetPH10 ph10;
  // A quarter turn about x takes the z axis onto -y, the direction expected below.
  ph10.SetMountTransform(Rigid(90, 0, 0, 0, 0, 0));
  MPoint3D axis;
  ph10.GetMountDirection(axis);
  EXPECT_NEAR(axis.x, 0, 1e-15);
  EXPECT_NEAR(axis.y, -1, 1e-15);
  EXPECT_NEAR(axis.z, 0, 1e-15);
}

TEST(PositioningElement, ResetAnglesKeepsTheFit) {
  MToolOffsetPHS3 e = MakePHS3();
  // Passing the element's own components marks them as fitted without changing the geometry.
  e.SetFittedComponents(true, e.GetComponents(), MakeMap(3));
  const double in[] = {10, 20, 30};
  e.SetAngles(in, 3);
  // Qualification comes after SetAngles, which would otherwise discard it before the reset is
  // tested.
  ASSERT_TRUE(e.SetQualification(true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(4)));
  MPositioningElement& base = e;
  // Called through the base type, so clearing components 1, 3 and 5 shows that the PHS3 version
  // runs.
  base.ResetAngles();
  for (int i : {1, 3, 5}) ExpectBitEqual(e.GetComponent(i), MTransform3D());
  EXPECT_FALSE(e.IsQualified());
  ExpectBitEqual(e.GetCorrection(), MTransform3D());
  EXPECT_TRUE(e.AreComponentsFittedFor(MakeMap(3)));

  MToolOffsetPH10 ph10 = MakePH10();
  // The array has three entries, but the PH10 reads only the first two.
  ph10.SetAngles(in, 2);
  static_cast<MPositioningElement&>(ph10).ResetAngles();
  ExpectBitEqual(ph10.GetComponent(1), MTransform3D());
}

// Binary forms.

TEST(PositioningElementBinary, KindsWrapTheChainInTheirVersions) {
  MToolOffsetWrist wrist = MakeWrist(true);
  const std::vector<std::uint8_t> bytes = WriteBytes(wrist);
  TestOutFiler chain;
  MFiler chainFiler(nullptr, &chain);
  // The qualified call skips the wrist's own WriteImp and yields just the chain bytes, from which
  // the expected record is put together.
  ASSERT_TRUE(wrist.MToolOffset::WriteImp(chainFiler));
  Bytes expected;
  // The layout is the wrist version, the base version, the chain and then the flag.
  expected.Byte(2).Byte(1).Append(chain.Bytes()).Bool(true);
  EXPECT_EQ(bytes, expected.Get());

  MToolOffsetWrist back;
  ASSERT_TRUE(ReadBytes(back, bytes));
  EXPECT_TRUE(back.GetFlipRoll());
  ExpectBitEqual(back.GetComponent(4), wrist.GetComponent(4));

  Bytes version1;
  // The same record as version 1: no flag at the end.
  version1.Byte(1).Byte(1).Append(chain.Bytes());
  MToolOffsetWrist old;
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(old, version1.Get(), &used));
  // Reading exactly to the end shows that no flag byte was expected.
  EXPECT_EQ(used, version1.Get().size());
  EXPECT_FALSE(old.GetFlipRoll());

  EXPECT_EQ(WriteBytes(MToolOffsetPH10())[0], 4);
  EXPECT_EQ(WriteBytes(MToolOffsetPHS3())[0], 1);
  // Index 1 is looked at here, the byte after the leading one.
  EXPECT_EQ(WriteBytes(MToolOffsetNoDegreesOfFreedom())[1], 1);
}

// Writing the copy again and comparing bytes covers everything that is stored, without an accessor
// for each field.
TEST(PositioningElementBinary, EveryKindRoundTrips) {
  MToolOffsetPH10 ph10 = MakePH10();
  const double in[] = {45, 60};
  ph10.SetAngles(in, 2);
  // Has to follow SetAngles, which drops the qualification; the other way round the record would
  // hold none.
  ASSERT_TRUE(ph10.SetQualification(true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(1)));
  MToolOffsetPH10 ph10Back;
  ASSERT_TRUE(ReadBytes(ph10Back, WriteBytes(ph10)));
  EXPECT_EQ(WriteBytes(ph10Back), WriteBytes(ph10));

  MToolOffsetPHS3 phs3 = MakePHS3();
  MToolOffsetPHS3 phs3Back;
  ASSERT_TRUE(ReadBytes(phs3Back, WriteBytes(phs3)));
  EXPECT_EQ(WriteBytes(phs3Back), WriteBytes(phs3));

  MToolOffsetNoDegreesOfFreedom fixed;
  fixed.SetProbeTransform(Rigid(0, 0, 90, 1, 2, 3));
  MToolOffsetNoDegreesOfFreedom fixedBack;
  ASSERT_TRUE(ReadBytes(fixedBack, WriteBytes(fixed)));
  ExpectBitEqual(fixedBack.GetCompleteTransform(), fixed.GetCompleteTransform());
}

TEST(PositioningElementBinary, ChainOfAnotherLengthIsRefused) {
  // A PH10 record carrying a one-component chain would leave no rotation component.
  MToolOffset shortChain(1, 0);
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  ASSERT_TRUE(shortChain.WriteImp(filer));
  Bytes b;
  // Both version bytes are the valid ones, so only the chain length can cause the refusal.
  b.Byte(4).Byte(1).Append(out.Bytes());
  MToolOffsetPH10 e = MakePH10();
  EXPECT_FALSE(ReadBytes(e, b.Get()));
  // SetAngles writes component 1, so the element must keep its three components after a failed
  // read.
  ASSERT_EQ(e.GetNumComponents(), 3);
  const double in[] = {15, 15};
  e.SetAngles(in, 2);  // still a usable head
}

TEST(PH10Binary, LegacyVersion2EndsUnfittedOnTheGrid) {
  const MTransform3D mount = Rigid(180, 0, 0, 0, 0, -35);
  const MTransform3D probe = Rigid(0, 0, 180, 0, -28, -285);
  // 31 and 44 lie off the grid on purpose, to show that reading moves them to 30 and 45.
  const MTransform3D head = MToolOffsetPH10::HeadRotation(Rad(31), Rad(44));
  MToolOffsetPH10 base;
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  ASSERT_TRUE(base.MToolOffset::WriteImp(filer));
  Bytes b;
  // The old layout has its version byte directly before the chain data, followed by mount, head
  // and probe in that order.
  b.Byte(2).Append(out.Bytes()).Transform(mount).Transform(head).Transform(probe);
  // Version 2 ends with a flag and a plain GUID. The flag is true, yet the element must come out
  // unfitted.
  b.Bool(true).Guid(MakeGuid(6));
  MToolOffsetPH10 e;
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(e, b.Get(), &used));
  // Equal sizes show that the discarded fields are still consumed, which keeps the stream in step
  // for the next object.
  EXPECT_EQ(used, b.Get().size());
  EXPECT_FALSE(e.GetComponentsFitted());
  EXPECT_FALSE(e.IsQualified());
  ExpectBitEqual(e.GetMountTransform(), mount);
  ExpectBitEqual(e.GetProbeTransform(), probe);
  ExpectNear(e.GetComponent(1), MToolOffsetPH10::HeadRotation(Rad(30), Rad(45)), 1e-15);
  EXPECT_FALSE(e.IsStatic(1));

  Bytes v1;
  v1.Byte(1).Append(out.Bytes()).Transform(mount).Transform(head).Transform(probe);
  // Version 1 carries a transform where version 2 has the GUID.
  v1.Bool(false).Transform(MTransform3D());
  MToolOffsetPH10 e1;
  used = 0;
  ASSERT_TRUE(ReadBytes(e1, v1.Get(), &used));
  EXPECT_EQ(used, v1.Get().size());

  std::vector<std::uint8_t> v5 = b.Get();
  // 5 is above every version ReadImp knows. It gives up after the version byte, so exactly one
  // byte is used.
  v5[0] = 5;
  EXPECT_FALSE(ReadBytes(e1, v5, &used));
  EXPECT_EQ(used, 1u);
}

// Tagged forms.

TEST(PositioningElementTagged, WristElementCarriesFlipRoll) {
  MToolOffsetWrist wrist = MakeWrist(true);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(wrist.WriteTagged(writer, _T("ToolOffset Wrist")));
  const TestTaggedNode& group = *out.Root().children.at(0);
  // The flag is written after the base content, so it is the last child of the group.
  EXPECT_TRUE(group.children.back()->name == _T("Flip Roll"));
  EXPECT_TRUE(group.children.back()->value == _T("1"));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffsetWrist back;
  ASSERT_TRUE(back.ReadTaggedElement(reader, _T("ToolOffset Wrist"), MToolOffsetWrist()));
  EXPECT_TRUE(back.GetFlipRoll());
  // ReadTaggedElement recomputes the complete transform at the end, so this also covers that step.
  ExpectNear(back.GetCompleteTransform(), wrist.GetCompleteTransform(), 1e-12);
}

TEST(PositioningElementTagged, ChainOfAnotherLengthStaysOut) {
  MToolOffset shortChain(1, 0);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  // The group carries the tag that the reader asks for, so the failure comes from the chain and
  // not from a missing group.
  ASSERT_TRUE(shortChain.WriteTagged(writer, _T("ToolOffset PH10")));
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffsetPH10 e;
  // The default passed in is just as short, so it cannot supply the missing components either.
  EXPECT_FALSE(e.ReadTagged(reader, _T("ToolOffset PH10"), MToolOffset(1, 0)));
  EXPECT_EQ(e.GetNumComponents(), 3);
}

}  // namespace
