// MToolOffsetConfig: the scanner type derived from the properties, the nominal element built
// per type (mount, arms, probe frame by scanner type, extension), and the tagged form.
#include "framework/qualification/mtooloffsetconfig.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tooloffset_testing.h"

namespace {

using namespace tooloffset_testing;

// Only the scanner type is set here. Lens, laser, frame rate and joint stay as the default
// constructor leaves them, so a test that depends on one of those sets it on the returned object.
MScannerProperties Family(LONG family) {
  MScannerProperties p;
  p.SetScannerType(family);
  return p;
}

// The absolute tolerance of 1e-12 absorbs the rounding of quarter turns, where a cosine of 90
// degrees comes out near 6e-17 instead of 0.
void ExpectPoint(const MPoint3D& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

// Compares through GetAxes, so the expectations do not depend on how the sixteen elements are laid
// out. The arguments are the directions of the turned x, y and z axes, then the origin: {0, 1, 0},
// {-1, 0, 0}, {0, 0, 1} is a quarter turn about z.
void ExpectColumns(const MTransform3D& t, const MPoint3D& x, const MPoint3D& y,
                   const MPoint3D& z, const MPoint3D& o) {
  MPoint3D ax, ay, az, ao;
  t.GetAxes(ax, ay, az, ao);
  ExpectPoint(ax, x.x, x.y, x.z);
  ExpectPoint(ay, y.x, y.y, y.z);
  ExpectPoint(az, z.x, z.y, z.z);
  ExpectPoint(ao, o.x, o.y, o.z);
}

TEST(ToolOffsetConfig, DefaultPH10Geometry) {
  const MToolOffsetConfig config(Family(1), MToolOffsetConfig::kPH10MQ);
  EXPECT_EQ(config.GetScannerType(), 1);
  EXPECT_TRUE(config.GetPositioningElementName() == _T("PH10MQ"));
  const MPositioningElement& e = *config.GetPositioningElement();
  ASSERT_EQ(e.GetType(), MPositioningElement::kPH10);
  ExpectNear(e.GetMountTransform(), MTransform3D::Translation(0, 0, -35), 1e-15);
  // The axes are a half turn about z: x and y are reversed and z is kept.
  ExpectColumns(e.GetProbeTransform(), {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, -28, -285});
  EXPECT_FALSE(e.IsQualified());
  EXPECT_FALSE(e.GetComponentsFitted());
  // With nothing qualified or fitted, the complete transform is the product of the nominal parts.
  // Here the z shifts add up to -35 - 285 = -320, and the origin is (0, -28, -320).
  ExpectNear(e.GetCompleteTransform(),
             Multiply(e.GetMountTransform(), e.GetProbeTransform()), 1e-12);
}

TEST(ToolOffsetConfig, WristAndPHS3Geometry) {
  const MToolOffsetConfig wrist(Family(1), MToolOffsetConfig::kWristPcdmis);
  EXPECT_TRUE(wrist.GetPositioningElementName() == _T("Wrist CW43 (PCDMIS configuration)"));
  const MPositioningElement& w = *wrist.GetPositioningElement();
  ASSERT_EQ(w.GetType(), MPositioningElement::kWrist);
  // The wrist mount has the same -35 shift as the PH10 but is also turned a quarter about z, so
  // its x axis points along +y.
  ExpectColumns(w.GetMountTransform(), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -35});
  // A tolerance of 0 demands equal values, yet it still accepts -0 for 0, which ExpectBitEqual
  // would not.
  ExpectNear(w.GetComponent(2), MTransform3D::Translation(80, 0, 0), 0);
  ExpectColumns(w.GetProbeTransform(), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {-28, 0, -370});

  const MToolOffsetConfig phs3(Family(1), MToolOffsetConfig::kPHS3);
  const MPositioningElement& p = *phs3.GetPositioningElement();
  ASSERT_EQ(p.GetType(), MPositioningElement::kPHS3);
  ExpectNear(p.GetComponent(2), MTransform3D::Translation(117, 0, 0), 0);
  // This arm explains the shorter probe frame below: -65 - 220 gives the -285 that the PH10 probe
  // frame has for the same scanner type.
  ExpectNear(p.GetComponent(4), MTransform3D::Translation(0, 0, -65), 0);
  ExpectColumns(p.GetProbeTransform(), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 28, -220});
}

TEST(ToolOffsetConfig, NominalOriginByScannerType) {
  struct Case {
    LONG type;
    MPoint3D ph10, wrist, phs3;
  };
  // Where all three origins are filled in, they follow one pattern: the wrist lies 85 lower than
  // the PH10 and the PHS3 65 higher, while the sideways offset moves from y to x on the wrist and
  // changes sign on the PHS3. Type 30 goes from (0, -60, -350) to (-60, 0, -435) and (0, 60,
  // -285). Types 24 and 31 have an origin only on the PH10 and stay at zero on the other two.
  const Case cases[] = {
      {0, {0, -32, -213}, {-32, 0, -298}, {0, 32, -148}},
      {6, {0, -32, -213}, {-32, 0, -298}, {0, 32, -148}},
      {17, {0, 0, -220}, {0, 0, -305}, {0, 0, -155}},
      {24, {0, -28, -285}, {0, 0, 0}, {0, 0, 0}},
      {27, {0, -28, -270}, {-28, 0, -355}, {0, 28, -205}},
      {30, {0, -60, -350}, {-60, 0, -435}, {0, 60, -285}},
      {31, {0, -28, -285}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    MPoint3D x, y, z, o;
    MToolOffsetConfig config(Family(c.type), MToolOffsetConfig::kPH10M);
    config.GetPositioningElement()->GetProbeTransform().GetAxes(x, y, z, o);
    ExpectPoint(o, c.ph10.x, c.ph10.y, c.ph10.z);
    // One configuration passes through all three element types, so this also checks that a type
    // change rebuilds the element for the scanner type already held. The element is fetched again
    // after each change, since the earlier pointer belongs to the previous build.
    config.SetPositioningElementType(MToolOffsetConfig::kWristCorvel);
    config.GetPositioningElement()->GetProbeTransform().GetAxes(x, y, z, o);
    ExpectPoint(o, c.wrist.x, c.wrist.y, c.wrist.z);
    config.SetPositioningElementType(MToolOffsetConfig::kPHS3);
    config.GetPositioningElement()->GetProbeTransform().GetAxes(x, y, z, o);
    ExpectPoint(o, c.phs3.x, c.phs3.y, c.phs3.z);
  }
  // Forward-facing scanner types turn the axes.
  const MToolOffsetConfig forward(Family(23), MToolOffsetConfig::kPH10M);
  // Type 23 keeps the axes unturned, where type 1 has x and y reversed, and its origin has no
  // sideways offset.
  ExpectColumns(forward.GetPositioningElement()->GetProbeTransform(), {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}, {0, 0, -233});
}

TEST(ToolOffsetConfig, ScannerTypeFromTheProperties) {
  struct Case {
    LONG family, lens, laser, rate, expected;
  };
  // Family 2 is resolved by lens and laser (16 or 4) and family 3 by frame rate (30 gives 21, 80
  // gives 20), while family 7 is its own scanner type. A rate of 0 in this table means that the
  // frame rate is not set at all.
  for (const Case c : {Case{2, 1, 2, 0, 16}, Case{2, 0, 1, 0, 4}, Case{3, 0, 1, 30, 21},
                       Case{3, 0, 1, 80, 20}, Case{7, 0, 1, 0, 7}}) {
    MScannerProperties p = Family(c.family);
    p.SetLensType(c.lens);
    p.SetLaserType(c.laser);
    if (c.rate > 0) p.SetFrameRate(c.rate);
    const MToolOffsetConfig config(p, MToolOffsetConfig::kPH10M);
    EXPECT_EQ(config.GetScannerType(), c.expected) << c.family;
  }
  // Starting from 8 makes the outcome unambiguous, because family 3 could otherwise yield 3, 20 or
  // 21. A frame rate of 25 matches no entry, and the update then leaves the derived type alone.
  MToolOffsetConfig config(Family(8), MToolOffsetConfig::kPH10M);
  MScannerProperties unlisted = Family(3);
  unlisted.SetFrameRate(25);
  config.SetScannerProperties(unlisted);
  EXPECT_EQ(config.GetScannerType(), 8) << "keeps the previous type";
}

TEST(ToolOffsetConfig, TypesOutsideTheRangeBuildAPH10MQ) {
  // The value 9 is replaced when it is stored, not just when the element is built, so the getter
  // reports kPH10MQ too.
  MToolOffsetConfig config(Family(1), 9);
  EXPECT_EQ(config.GetPositioningElementType(), MToolOffsetConfig::kPH10MQ);
  EXPECT_TRUE(config.GetPositioningElementName() == _T("PH10MQ"));
  EXPECT_EQ(config.GetPositioningElement()->GetType(), MPositioningElement::kPH10);
  // This type is within the range and does change the element. The name is left over from the type
  // before it, so the name alone does not tell which element is in place.
  config.SetPositioningElementType(MToolOffsetConfig::kNoDegreesOfFreedom);
  EXPECT_EQ(config.GetPositioningElement()->GetType(), MPositioningElement::kNoDegreesOfFreedom);
  EXPECT_TRUE(config.GetPositioningElementName() == _T("PH10MQ")) << "type 5 keeps the name";
}

TEST(ToolOffsetConfig, MountingTransformOfThePropertiesReplacesTheTable) {
  MScannerProperties p = Family(1);
  // A joint in the properties takes the place of the origin and axes listed for the scanner type,
  // behind a fixed shift of -38 along z. With the translation (1, 2, 3) the probe origin becomes
  // (1, 2, -35) instead of (0, -28, -285).
  p.SetAutoJoint(Rigid(0, 0, 90, 1, 2, 3));
  const MToolOffsetConfig config(p, MToolOffsetConfig::kPH10M);
  ExpectNear(config.GetPositioningElement()->GetProbeTransform(),
             Multiply(MTransform3D::Translation(0, 0, -38), Rigid(0, 0, 90, 1, 2, 3)), 1e-12);
}

// A configuration document with the given extension and no element group.
TestOutFilerTagged Document(bool extension, int type) {
  TestOutFilerTagged out;
  MFilerTagged w(nullptr, &out);
  w.BeginGroup(_T("Config"));
  w.WriteLong(_T("Version"), 1);
  w.WriteLong(_T("Scanner Type"), 1);
  w.WriteLong(_T("Positioning Element Type"), type);
  // Pin and A90 directions are perpendicular, so a mount can be built from them, and the vector
  // repeats the -35 shift of the nominal PH10 mount.
  MPoint3D(0, 0, 1).Write(w, _T("Mount pin direction"));
  MPoint3D(1, 0, 0).Write(w, _T("A90 vector direction"));
  MPoint3D(0, 0, -35).Write(w, _T("Vector between spindle and rotation center"));
  w.WriteBool(_T("Has Extension"), extension);
  if (extension) {
    w.WriteDouble(_T("Extension Length"), 10);
    w.WriteDouble(_T("Extension Rotation"), 90);
  }
  w.EndGroup();
  return out;
}

TEST(ToolOffsetConfigTagged, DocumentWithoutElementFailsAndBuildsFromTheType) {
  const TestOutFilerTagged out = Document(true, MToolOffsetConfig::kPH10M);
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // The target starts as a wrist, so finding a PH10 after the read proves that the element was
  // built from the type in the document.
  MToolOffsetConfig config(Family(1), MToolOffsetConfig::kWristCorvel);
  // A failed read still leaves a usable configuration: the values found are taken over, and an
  // element of the stored type exists.
  EXPECT_FALSE(config.ReadTagged(reader, _T("Config")));
  EXPECT_EQ(config.GetPositioningElement()->GetType(), MPositioningElement::kPH10);
  EXPECT_TRUE(config.HasExtension());
  MPoint3D x, y, z, o;
  config.GetPositioningElement()->GetProbeTransform().GetAxes(x, y, z, o);
  ExpectPoint(o, 0, -28, -285);  // built before the extension was read

  // Rebuilt with the extension now in place: 10 mm longer, turned by 90 degrees.
  config.SetPositioningElementType(MToolOffsetConfig::kPH10M);
  // The 90 degree turn about z takes the nominal x axis (-1, 0, 0) to (0, -1, 0) and the origin
  // (0, -28) to (28, 0). The length of 10 lowers z from -285 to -295.
  ExpectColumns(config.GetPositioningElement()->GetProbeTransform(), {0, -1, 0}, {1, 0, 0},
                {0, 0, 1}, {28, 0, -295});
}

TEST(ToolOffsetConfigTagged, RoundTripKeepsTheElementRead) {
  MToolOffsetConfig config(Family(1), MToolOffsetConfig::kWristCorvel);
  MPositioningElement& e = *config.GetPositioningElement();
  // The nominal arm is 80, so a reader that merely rebuilt the element from its type would return
  // 80 and fail the check at the end.
  e.SetComponent(2, MTransform3D::Translation(81, 0, 0));  // differs from the nominal arm
  // The cast relies on kWristCorvel building a MToolOffsetWrist. After the read, the type is
  // asserted before the same cast is made.
  static_cast<MToolOffsetWrist&>(e).SetFlipRoll(true);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(config.WriteTagged(writer, _T("Config")));
  const TestTaggedNode& group = *out.Root().children.at(0);
  // The order of the keys is part of the check. No extension length or rotation appears because
  // this configuration has no extension, and the element's own type and group come last.
  const TCHAR* const keys[] = {_T("Version"), _T("Scanner Type"), _T("Positioning Element Type"),
                               _T("Mount pin direction"), _T("A90 vector direction"),
                               _T("Vector between spindle and rotation center"),
                               _T("Has Extension"), _T("Type"), _T("ToolOffset Wrist")};
  // This has to be an ASSERT, since the loop below indexes the children by the number of keys.
  ASSERT_EQ(group.children.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_TRUE(group.children[i]->name == keys[i]);

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // Scanner type and element type both differ from the written ones, so neither can match by being
  // left over.
  MToolOffsetConfig back(Family(5), MToolOffsetConfig::kPH10M);
  ASSERT_TRUE(back.ReadTagged(reader, _T("Config")));
  EXPECT_EQ(back.GetScannerType(), 1);
  EXPECT_EQ(back.GetPositioningElementType(), MToolOffsetConfig::kWristCorvel);
  const MPositioningElement& read = *back.GetPositioningElement();
  ASSERT_EQ(read.GetType(), MPositioningElement::kWrist);
  ExpectNear(read.GetComponent(2), MTransform3D::Translation(81, 0, 0), 1e-15);
  EXPECT_TRUE(static_cast<const MToolOffsetWrist&>(read).GetFlipRoll());
}

TEST(ToolOffsetConfig, CopiesOwnTheirElement) {
  MToolOffsetConfig config(Family(1), MToolOffsetConfig::kPH10M);
  const MToolOffsetConfig copy(config);
  ASSERT_NE(copy.GetPositioningElement(), config.GetPositioningElement());
  // Distinct pointers alone would not rule out shared contents, so the source is changed and the
  // copy must still give its nominal probe origin.
  config.GetPositioningElement()->SetComponent(2, MTransform3D());
  MPoint3D x, y, z, o;
  copy.GetPositioningElement()->GetProbeTransform().GetAxes(x, y, z, o);
  ExpectPoint(o, 0, -28, -285);
}

TEST(ToolOffsetConfig, ParallelMountDirectionsLeaveNoMount) {
  TestOutFilerTagged out;
  MFilerTagged w(nullptr, &out);
  w.BeginGroup(_T("Config"));
  w.WriteLong(_T("Version"), 1);
  w.WriteLong(_T("Scanner Type"), 1);
  w.WriteLong(_T("Positioning Element Type"), 0);
  // The two directions are opposite, (0, 0, 2) and (0, 0, -1), so their cross product is zero and
  // they define no frame for the mount.
  MPoint3D(0, 0, 2).Write(w, _T("Mount pin direction"));
  MPoint3D(0, 0, -1).Write(w, _T("A90 vector direction"));
  w.EndGroup();
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffsetConfig config(Family(1), MToolOffsetConfig::kPH10M);
  // The result is not checked, because the read serves only to bring the two directions into the
  // configuration.
  config.ReadTagged(reader, _T("Config"));
  EXPECT_FALSE(config.SetPositioningElementType(MToolOffsetConfig::kPH10M));
  // The element still exists after the failure, with an exact identity as its mount. The
  // comparison is bitwise, so even a -0 would show.
  ExpectBitEqual(config.GetPositioningElement()->GetMountTransform(), MTransform3D());
  EXPECT_FALSE(config.SetPositioningElementType(MToolOffsetConfig::kWristCorvel));
  // The same directions do no harm here: this type succeeds where the PH10 and the wrist, which
  // need a mount, fail.
  EXPECT_TRUE(config.SetPositioningElementType(MToolOffsetConfig::kNoDegreesOfFreedom));
}

}  // namespace
