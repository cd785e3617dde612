// MToolOffset and MToolOffsetChannel: the chain product with its correction, qualification
// and fit, and the binary and tagged forms (hand-written bytes and keys, older versions,
// records that would break the chain).
#include "framework/qualification/mtooloffset.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "tooloffset_testing.h"

namespace {

using namespace tooloffset_testing;

// The position may run from 0 to the number of components. SetComponent brings the product up to
// date, so the chain returned needs no call of ComputeCompleteTransform.
MToolOffset Chain(const std::vector<MTransform3D>& components, int position) {
  MToolOffset offset(static_cast<int>(components.size()), position);
  for (std::size_t i = 0; i < components.size(); ++i) {
    offset.SetComponent(static_cast<int>(i), components[i]);
  }
  return offset;
}

// Rotations and shifts that do not commute, so that a product taken in the wrong order gives
// another result.
const std::vector<MTransform3D> kThree = {Rigid(10, -20, 30, 5, 6, 7), Rigid(-45, 5, 90, 0, 80, 0),
                                          Rigid(0, 120, -15, 1, -2, -300)};

TEST(ToolOffset, NewObjectIsIdentityUnqualifiedAndStatic) {
  MToolOffset offset(3, 1);
  EXPECT_EQ(offset.GetNumComponents(), 3);
  EXPECT_EQ(offset.GetNumStaticFlags(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(offset.IsStatic(i));
    ExpectBitEqual(offset.GetComponent(i), MTransform3D());
  }
  ExpectBitEqual(offset.GetCompleteTransform(), MTransform3D());
  EXPECT_FALSE(offset.IsQualified());
  EXPECT_FALSE(offset.GetComponentsFitted());
  // Being static is not enough: the fit flag has to be set as well.
  EXPECT_FALSE(offset.AreComponentsFitted()) << "static components without a fit";
  EXPECT_EQ(offset.GetAuxiliaryTime().day, 1);
  EXPECT_EQ(offset.GetAuxiliaryTime().month, 1);
  // The first of January 2525 is the auxiliary time of an object that was given none. It goes into
  // the binary record as it stands.
  EXPECT_EQ(offset.GetAuxiliaryTime().year, 2525);
}

TEST(ToolOffset, PureTranslationChainAddsUp) {
  const MToolOffset offset =
      Chain({MTransform3D::Translation(1, 0, 0), MTransform3D::Translation(0, 2, 0),
             MTransform3D::Translation(0, 0, 3)},
            1);
  // Small whole numbers add without rounding, hence the tolerance of 0. Translations commute, so
  // this says nothing about the order, which the next test checks.
  ExpectNear(offset.GetCompleteTransform(), MTransform3D::Translation(1, 2, 3), 0);
}

TEST(ToolOffset, ChainAppliesTheLastComponentFirst) {
  // Rz(90) after a 10 mm step along x: the origin lands on (0, 10, 0).
  const MToolOffset offset =
      Chain({MTransform3D::ElementaryRotation(kPi / 2, 2), MTransform3D::Translation(10, 0, 0)}, 0);
  // Applied the other way round, the rotation would leave the origin where it is and the step
  // would end at (10, 0, 0).
  MPoint3D p(0, 0, 0);
  offset.GetCompleteTransform().Transform(p);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 10, 1e-12);
  EXPECT_NEAR(p.z, 0, 1e-12);
}

TEST(ToolOffset, CorrectionStandsInFrontOfItsComponent) {
  const MTransform3D target = Rigid(3, -4, 5, 10, 20, 30);
  struct Case {
    int position;
  };
  // Three components leave four places for the correction: in front of each one, and position 3
  // behind the last.
  for (const Case c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
    MToolOffset offset = Chain(kThree, c.position);
    // The correction is solved from the target. At position 1 the chain is c0 . correction . c1 .
    // c2, so the correction is the inverse of c0, times the target, times the inverse of c1 . c2.
    ASSERT_TRUE(offset.SetQualification(true, target, MakeMap(7)));
    // Rebuild the product by hand with the correction at its place.
    MTransform3D product;
    for (int i = 0; i < 3; ++i) {
      if (i == c.position) product.PostMultiply(offset.GetCorrection());
      product.PostMultiply(kThree[static_cast<std::size_t>(i)]);
    }
    // The loop ends at component 2, so a correction behind the last component is multiplied in
    // here.
    if (c.position == 3) product.PostMultiply(offset.GetCorrection());
    ExpectNear(product, target, 1e-9);
    // Recomputing shows that the target comes out of the components and the correction, and is not
    // just a stored value handed back.
    ASSERT_TRUE(offset.ComputeCompleteTransform());
    ExpectNear(offset.GetCompleteTransform(), target, 1e-9);
  }
}

TEST(ToolOffset, SetCompleteTransformIsRecomputedBack) {
  for (int position = 0; position <= 3; ++position) {
    MToolOffset offset = Chain(kThree, position);
    const MTransform3D target = Rigid(-33, 12, 170, -400, 2, 0.5);
    // The target is reached by way of the correction too, here without a map and without
    // qualifying the offset.
    offset.SetCompleteTransform(target);
    offset.ComputeCompleteTransform();
    ExpectNear(offset.GetCompleteTransform(), target, 1e-9);
  }
}

TEST(ToolOffset, EmptyChainIsIdentityWithoutCorrection) {
  MToolOffset offset(0, 0);
  // With no component there is no chain to correct, so the given transform is dropped and the
  // identity stays.
  offset.SetCompleteTransform(Rigid(1, 2, 3, 4, 5, 6));
  ExpectBitEqual(offset.GetCompleteTransform(), MTransform3D());
}

TEST(ToolOffset, QualificationWithNullMapChangesNothingButTheFlag) {
  MToolOffset offset = Chain(kThree, 1);
  const MGuidVersioned map = MakeMap(3, 2);
  // Qualified first, so that there are values other than the identity to keep.
  ASSERT_TRUE(offset.SetQualification(true, Rigid(1, 1, 1, 1, 1, 1), map));
  const MTransform3D complete = offset.GetCompleteTransform();
  const MTransform3D correction = offset.GetCorrection();
  EXPECT_FALSE(offset.SetQualification(true, Rigid(9, 9, 9, 9, 9, 9), MGuidVersioned()));
  EXPECT_FALSE(offset.IsQualified());
  ExpectBitEqual(offset.GetCompleteTransform(), complete);
  ExpectBitEqual(offset.GetCorrection(), correction);
  // The old map stays although the offset is no longer qualified. A caller has to ask IsQualified
  // and cannot judge by the map.
  EXPECT_TRUE(offset.GetGuidCalMapForQualification() == map);
}

TEST(ToolOffset, QualificationIsForExactlyItsMap) {
  MToolOffset offset = Chain(kThree, 1);
  ASSERT_TRUE(offset.SetQualification(true, Rigid(0, 0, 0, 1, 2, 3), MakeMap(3, 2)));
  EXPECT_TRUE(offset.IsQualifiedFor(MakeMap(3, 2)));
  // Unlike a fit, a qualification also depends on the version of its map.
  EXPECT_FALSE(offset.IsQualifiedFor(MakeMap(3, 1))) << "versions compared";
  EXPECT_FALSE(offset.IsQualifiedFor(MakeMap(4, 2)));
  EXPECT_NE(offset.GetQualificationTime().year, 0) << "stamped with the local time";
}

TEST(ToolOffset, FittingAQualifiedOffsetKeepsItsMeasuredTransform) {
  MToolOffset offset = Chain(kThree, 1);
  const MTransform3D measured = Rigid(5, 6, 7, 8, 9, 10);
  ASSERT_TRUE(offset.SetQualification(true, measured, MakeMap(1)));
  const MTransform3D correctionBefore = offset.GetCorrection();
  const MTransform3D completeBefore = offset.GetCompleteTransform();
  ExpectNear(completeBefore, measured, 1e-9);
  // Starts from the present components, so that component 1 goes in unchanged and just 0 and 2 are
  // new.
  MTransform3DArray fitted = offset.GetComponents();
  fitted.GetAt(0) = Rigid(1, 0, 0, 0, 0, 1);
  fitted.GetAt(2) = Rigid(0, 2, 0, 3, 0, 0);
  // The fit has a map of its own, here 2, beside the map 1 of the qualification.
  offset.SetFittedComponents(true, fitted, MakeMap(2));
  // Equal to the last bit because the complete transform is left as it was. Just the correction is
  // solved anew for the changed components.
  ExpectBitEqual(offset.GetCompleteTransform(), completeBefore);
  EXPECT_GT(offset.GetCorrection().NormOfDifference(correctionBefore, 'F'), 1e-6);
  offset.ComputeCompleteTransform();
  ExpectNear(offset.GetCompleteTransform(), measured, 1e-9);  // the correction absorbs the fit
  EXPECT_TRUE(offset.AreComponentsFittedFor(MakeMap(2, 9))) << "fit versions not compared";
  EXPECT_FALSE(offset.AreComponentsFittedFor(MakeMap(3)));
}

TEST(ToolOffset, FitTakesOnlyStaticComponents) {
  // The local class makes the middle component non-static in its constructor, as for a part that
  // moves and so has no fitted value.
  class Head : public MToolOffset {
   public:
    Head() : MToolOffset(3, 1) { SetStatic(1, false); }
  };
  Head offset;
  MTransform3DArray fitted;
  for (int i = 0; i < 3; ++i) fitted.Add(MTransform3D::Translation(i + 1.0, 0, 0));
  offset.SetFittedComponents(true, fitted, MakeMap(5));
  ExpectBitEqual(offset.GetComponent(0), MTransform3D::Translation(1, 0, 0));
  ExpectBitEqual(offset.GetComponent(1), MTransform3D());
  ExpectBitEqual(offset.GetComponent(2), MTransform3D::Translation(3, 0, 0));
  // The shifts are 1, 2 and 3. The middle one is passed over because its component is not static,
  // which leaves 1 + 3 = 4.
  ExpectNear(offset.GetCompleteTransform(), MTransform3D::Translation(4, 0, 0), 0);
  // The non-static component does not count against the fit.
  EXPECT_TRUE(offset.AreComponentsFitted());

  offset.SetFittedComponents(true, fitted, MGuidVersioned());
  EXPECT_FALSE(offset.GetComponentsFitted()) << "a null map clears the fit flag";
}

TEST(ToolOffset, SetComponentDiscardsQualificationAndFit) {
  MToolOffset offset = Chain(kThree, 1);
  offset.SetFittedComponents(true, offset.GetComponents(), MakeMap(1));
  ASSERT_TRUE(offset.SetQualification(true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(1)));
  // The correction and both flags were worked out for the old components, so changing one of them
  // makes all three void.
  offset.SetComponent(2, MTransform3D::Translation(0, 0, 1));
  EXPECT_FALSE(offset.IsQualified());
  EXPECT_FALSE(offset.GetComponentsFitted());
  ExpectBitEqual(offset.GetCorrection(), MTransform3D());
  // The map is cleared here, whereas qualifying with a null map leaves the old one in place.
  EXPECT_FALSE(offset.GetGuidCalMapForQualification().IsSet());
}

TEST(ToolOffset, CopiesAreDeep) {
  MToolOffset offset = Chain(kThree, 2);
  MToolOffset copy(offset);
  // The original is changed after the copy was made. Shared components would change in the copy as
  // well.
  offset.SetComponent(0, MTransform3D::Translation(9, 9, 9));
  ExpectBitEqual(copy.GetComponent(0), kThree[0]);
  EXPECT_EQ(copy.GetCorrectionPosition(), 2);
  // Clone and CreateNew hand the object over to the caller, hence the unique_ptr.
  std::unique_ptr<MDynObject> clone(offset.Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetDynClass().GetName(), MString(_T("MToolOffset")));
  std::unique_ptr<MDynObject> fresh(offset.CreateNew());
  // CreateNew gives a default object with one component, not one shaped like the three-part chain
  // it was called on.
  EXPECT_EQ(static_cast<MToolOffset&>(*fresh).GetNumComponents(), 1);
}

// The version-6 record of a tool offset with two components, written by hand.
Bytes Version6Record(const MTransform3D& c0, const MTransform3D& c1, const MTransform3D& correction,
                     const MTransform3D& complete) {
  Bytes b;
  // The correction position comes first, then the correction. The flag and map on this line belong
  // to the fit; those of the qualification close the record.
  b.Byte(6).Long(1).Transform(correction).Bool(true).GuidVersioned(MakeGuid(2), 3);
  b.Long(2).Transform(c0).Transform(c1);
  // The number of flags is stored again in front of them and has to equal the number of
  // components.
  b.Long(2).Bool(true).Bool(false);
  // A time is stored as second, minute, hour, day, month and year. The first one is the auxiliary
  // time, the second, 9:15:30 on the 24th of December 2023, that of the qualification.
  b.Time(0, 0, 0, 1, 1, 2525).Time(30, 15, 9, 24, 12, 2023);
  b.Transform(complete).Bool(true).GuidVersioned(MakeGuid(4), 5);
  return b;
}

TEST(ToolOffset, WritesTheVersion6Record) {
  MToolOffset offset(2, 1);
  offset.SetComponent(0, kThree[0]);
  offset.SetComponent(1, kThree[1]);
  const std::vector<std::uint8_t> bytes = WriteBytes(offset);
  Bytes expected;
  // An offset without fit or qualification still has its map fields in the record, as a null GUID
  // with version 0.
  expected.Byte(6).Long(1).Transform(MTransform3D()).Bool(false).GuidVersioned(GUID{}, 0);
  expected.Long(2).Transform(kThree[0]).Transform(kThree[1]);
  expected.Long(2).Bool(true).Bool(true);
  // The qualification time of an offset that was not qualified is all zeros, whereas the auxiliary
  // time has its date in 2525.
  expected.Time(0, 0, 0, 1, 1, 2525).Time(0, 0, 0, 0, 0, 0);
  expected.Transform(offset.GetCompleteTransform()).Bool(false).GuidVersioned(GUID{}, 0);
  EXPECT_EQ(bytes, expected.Get());
}

TEST(ToolOffset, ReadsTheVersion6RecordAsStored) {
  const MTransform3D correction = Rigid(1, 1, 1, 0.1, 0.2, 0.3);
  const MTransform3D complete = Rigid(7, 7, 7, 7, 7, 7);  // kept, not recomputed
  const Bytes b = Version6Record(kThree[0], kThree[1], correction, complete);
  MToolOffset offset;
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(offset, b.Get(), &used));
  EXPECT_EQ(used, b.Get().size());
  EXPECT_EQ(offset.GetCorrectionPosition(), 1);
  ExpectBitEqual(offset.GetCorrection(), correction);
  ASSERT_EQ(offset.GetNumComponents(), 2);
  ExpectBitEqual(offset.GetComponent(1), kThree[1]);
  EXPECT_FALSE(offset.IsStatic(1));
  // The stored transform does not fit the components and the correction, and reading keeps it all
  // the same. A later ComputeCompleteTransform would replace it.
  ExpectBitEqual(offset.GetCompleteTransform(), complete);
  EXPECT_TRUE(offset.IsQualifiedFor(MGuidVersioned(MGuid(MakeGuid(4)), 5)));
  EXPECT_TRUE(offset.GetComponentsFitted());
  EXPECT_EQ(offset.GetGuidCalMapForFittedComponents().GetVersion(), 3);
  EXPECT_EQ(offset.GetQualificationTime().year, 2023);
  EXPECT_EQ(offset.GetQualificationTime().hour, 9);
  // This holds because writing takes the transform as it is and does not recompute it first.
  EXPECT_EQ(WriteBytes(offset), b.Get()) << "written back byte for byte";
}

TEST(ToolOffset, Version1EndsUnqualifiedWithTheChainRecomputed) {
  MToolOffset offset = Chain(kThree, 1);
  // Gives the object a qualification and a correction, so that the checks can see both go.
  ASSERT_TRUE(offset.SetQualification(true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(1)));
  Bytes b;
  b.Byte(1).Transform(Rigid(50, 50, 50, 50, 50, 50));
  ASSERT_TRUE(ReadBytes(offset, b.Get()));
  EXPECT_FALSE(offset.IsQualified());
  ExpectBitEqual(offset.GetCorrection(), MTransform3D());
  MTransform3D product = kThree[0];
  product.PostMultiply(kThree[1]);
  product.PostMultiply(kThree[2]);
  // The transform of the record does not survive the reading. What counts is the plain product of
  // the components the object already had, without a correction.
  ExpectNear(offset.GetCompleteTransform(), product, 1e-12);
  EXPECT_EQ(offset.GetAuxiliaryTime().year, 2525);
  EXPECT_FALSE(offset.GetComponentsFitted());
}

TEST(ToolOffset, Version4KeepsTheConstructedChainAndReadsTheTimes) {
  // Position 2 is the place behind the last of two components. The checks show that both numbers
  // come from the constructor, as the record holds neither.
  MToolOffset offset(2, 2);
  Bytes b;
  b.Byte(4).Time(1, 2, 3, 4, 5, 2001).Time(6, 7, 8, 9, 10, 2002);
  b.Transform(MTransform3D::Translation(1, 1, 1)).Bool(true).GuidVersioned(MakeGuid(8), 1);
  ASSERT_TRUE(ReadBytes(offset, b.Get()));
  EXPECT_EQ(offset.GetNumComponents(), 2);
  EXPECT_EQ(offset.GetCorrectionPosition(), 2);
  EXPECT_EQ(offset.GetAuxiliaryTime().year, 2001);
  // The fifth number of the second time is 10, the month. All the numbers differ, so a swapped
  // field would show.
  EXPECT_EQ(offset.GetQualificationTime().month, 10);
  EXPECT_TRUE(offset.IsQualified());
  // The stored transform is kept here, unlike that of a version 1 record.
  ExpectBitEqual(offset.GetCompleteTransform(), MTransform3D::Translation(1, 1, 1));
}

TEST(ToolOffset, UnknownVersionsReadNothingFurther) {
  // 0 and 7 are the neighbours of the range 1 to 6, and 255 is the greatest value of the byte.
  for (std::uint8_t version : {0, 7, 255}) {
    MToolOffset offset;
    Bytes b;
    b.Byte(version).Long(0).Transform(MTransform3D());
    std::size_t used = 0;
    EXPECT_FALSE(ReadBytes(offset, b.Get(), &used)) << int{version};
    EXPECT_EQ(used, 1u);
  }
}

TEST(ToolOffset, RefusesRecordsThatBreakTheChain) {
  struct Case {
    const char* what;
    int position;
    int components;
    int flags;
  };
  // Two components allow the positions 0 to 2, so 3 is the first one too many. There must be
  // exactly one flag for each component, so both 3 and 1 are wrong.
  for (const Case c : {Case{"position past the end", 3, 2, 2}, Case{"negative position", -1, 2, 2},
                       Case{"more flags than components", 0, 2, 3},
                       Case{"fewer flags than components", 0, 2, 1}}) {
    Bytes b;
    b.Byte(6).Long(c.position).Transform(MTransform3D()).Bool(false).GuidVersioned(GUID{}, 0);
    b.Long(c.components);
    for (int i = 0; i < c.components; ++i) b.Transform(MTransform3D::Translation(i, 0, 0));
    b.Long(c.flags);
    for (int i = 0; i < c.flags; ++i) b.Bool(true);
    b.Time(0, 0, 0, 1, 1, 2525).Time(0, 0, 0, 1, 1, 2000).Transform(MTransform3D());
    b.Bool(false).GuidVersioned(GUID{}, 0);
    // The object holds a chain before the reading. A refused record must leave it whole, so
    // nothing may be taken over until the counts and the position have been checked.
    MToolOffset offset = Chain(kThree, 1);
    EXPECT_FALSE(ReadBytes(offset, b.Get())) << c.what;
    EXPECT_EQ(offset.GetNumComponents(), 3) << c.what;
    EXPECT_EQ(offset.GetCorrectionPosition(), 1) << c.what;
    ExpectBitEqual(offset.GetComponent(2), kThree[2]);
    offset.ComputeCompleteTransform();  // still a usable chain
  }
}

TEST(ToolOffset, HugeComponentCountFailsWithoutAllocatingIt) {
  Bytes b;
  b.Byte(6).Long(0).Transform(MTransform3D()).Bool(false).GuidVersioned(GUID{}, 0);
  // The largest signed 32-bit count, followed by a single transform. The reading has to fail when
  // the data run out, so the count must not be used to reserve memory in advance.
  b.Long(2147483647).Transform(MTransform3D());
  MToolOffset offset;
  EXPECT_FALSE(ReadBytes(offset, b.Get()));
  EXPECT_EQ(offset.GetNumComponents(), 1);
}

TEST(ToolOffset, TruncatedRecordFails) {
  const std::vector<std::uint8_t> full = WriteBytes(Chain(kThree, 1));
  // A length of 1 leaves just the version byte, and the last one lacks a single byte. The reading
  // of the final item therefore has to be checked like that of the first.
  for (std::size_t n : {std::size_t{1}, std::size_t{10}, full.size() / 2, full.size() - 1}) {
    MToolOffset offset(3, 1);
    EXPECT_FALSE(ReadBytes(offset, std::vector<std::uint8_t>(full.begin(), full.begin() + n)))
        << n;
  }
}

TEST(ToolOffsetChannel, WrapsTheBaseFormInItsOwnVersion) {
  MToolOffsetChannel channel;
  EXPECT_EQ(channel.GetNumComponents(), 1);
  // One component with the correction in front of it.
  EXPECT_EQ(channel.GetCorrectionPosition(), 0);
  channel.SetComponent(0, kThree[2]);
  const std::vector<std::uint8_t> bytes = WriteBytes(channel);
  TestOutFiler baseOut;
  MFiler baseFiler(nullptr, &baseOut);
  // The qualified call goes past the channel's own form, so these are the bytes of the base record
  // alone.
  ASSERT_TRUE(channel.MToolOffset::WriteImp(baseFiler));
  Bytes expected;
  // Two versions stand one behind the other: the channel's 1, then the 6 that opens the base
  // record.
  expected.Byte(1).Append(baseOut.Bytes());
  EXPECT_EQ(bytes, expected.Get());

  MToolOffsetChannel back;
  ASSERT_TRUE(ReadBytes(back, bytes));
  ExpectBitEqual(back.GetComponent(0), kThree[2]);

  std::vector<std::uint8_t> wrong = bytes;
  // Changes the outer version and leaves the base record intact. The refusal comes before any of
  // that record is read, hence one byte used.
  wrong[0] = 2;
  std::size_t used = 0;
  EXPECT_FALSE(ReadBytes(back, wrong, &used));
  EXPECT_EQ(used, 1u);
}

TEST(ToolOffsetChannel, ReportsAndClonesAsPlainToolOffset) {
  MToolOffsetChannel channel;
  // The channel gives the class name of its base, so the name cannot tell the two apart.
  EXPECT_EQ(channel.GetDynClass().GetName(), MString(_T("MToolOffset")));
  std::unique_ptr<MDynObject> clone(channel.Clone());
  // The clone is a plain tool offset. Code that needs a channel cannot get one back from it by a
  // cast.
  EXPECT_EQ(dynamic_cast<MToolOffsetChannel*>(clone.get()), nullptr);
  EXPECT_NE(dynamic_cast<MToolOffset*>(clone.get()), nullptr);
}

// Tagged form.

const TestTaggedNode* Child(const TestTaggedNode& node, const TCHAR* name) {
  // Gives the first child of that name, or null if there is none. The tree still owns the node, so
  // the pointer is good as long as the tree lives.
  for (const auto& child : node.children) {
    if (child->name == name) return child.get();
  }
  return nullptr;
}

TEST(ToolOffsetTagged, WritesTheKeysInOrder) {
  MToolOffset offset = Chain({kThree[0], kThree[1]}, 1);
  TestOutFilerTagged out;
  MFilerTagged filer(nullptr, &out);
  ASSERT_TRUE(offset.WriteTagged(filer, _T("Offset")));
  const TestTaggedNode* group = Child(out.Root(), _T("Offset"));
  ASSERT_NE(group, nullptr);
  // The tagged form has no keys for the two times. The qualification comes before the fit here,
  // the reverse of the binary record.
  const TCHAR* const keys[] = {_T("Correction Position"), _T("Correction"),
                               _T("ComponentsSize"), _T("Components0"),
                               _T("Components1"), _T("StaticSize"),
                               _T("Static0"), _T("Static1"),
                               _T("Complete Transform"), _T("Qualified"),
                               _T("GuidCalMapForQualification"), _T("ComponentsFitted"),
                               _T("GuidCalMapForFittedComponents")};
  // Has to stop the test on a mismatch, because the loop uses the index for both lists.
  ASSERT_EQ(group->children.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_TRUE(group->children[i]->name == keys[i]) << i;
  }
  EXPECT_TRUE(group->children[0]->value == _T("1"));
  // The digits are row and column: row 0, column 3 is the x translation, which is 5 in the first
  // component of kThree.
  EXPECT_TRUE(Child(*group->children[3], _T("03"))->value == MString(_T("5")));
}

TEST(ToolOffsetTagged, RoundTripRecomputesTheCompleteTransform) {
  MToolOffset offset = Chain(kThree, 2);
  ASSERT_TRUE(offset.SetQualification(true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(11, 4)));
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(offset.WriteTagged(writer, _T("Offset")));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // Built with position 0, so that the 2 checked below must come from the tagged data.
  MToolOffset back(3, 0);
  // The third argument supplies the defaults. Its number of components has to match the stored
  // one, three in both here.
  ASSERT_TRUE(back.ReadTagged(reader, _T("Offset"), MToolOffset(3, 0)));
  EXPECT_EQ(back.GetCorrectionPosition(), 2);
  EXPECT_TRUE(back.IsQualifiedFor(MakeMap(11, 4)));
  ExpectNear(back.GetComponent(1), kThree[1], 1e-14);
  // The complete transform follows from the components and the correction read, which together
  // give back the qualified target.
  ExpectNear(back.GetCompleteTransform(), Rigid(1, 2, 3, 4, 5, 6), 1e-9);
}

TEST(ToolOffsetTagged, ComponentCountOtherThanTheDefaultsFails) {
  MToolOffset offset = Chain({kThree[0], kThree[1]}, 1);
  ASSERT_TRUE(offset.SetQualification(true, Rigid(0, 0, 0, 1, 1, 1), MakeMap(2)));
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(offset.WriteTagged(writer, _T("Offset")));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffset back(3, 0);
  // The data hold two components and the defaults three. The result is false, but unlike a refused
  // binary record this leaves the object changed, so a caller must not take it for the old one.
  EXPECT_FALSE(back.ReadTagged(reader, _T("Offset"), MToolOffset(3, 0)));
  EXPECT_TRUE(back.IsQualified()) << "the members read stay";
  EXPECT_EQ(back.GetCorrectionPosition(), 1);
  EXPECT_EQ(back.GetNumComponents(), 2);
}

TEST(ToolOffsetTagged, MissingKeysTakeTheDefaults) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(writer.BeginGroup(_T("Offset")));
  // The one key present. Everything else has to come from the defaults.
  ASSERT_TRUE(writer.WriteLong(_T("Correction Position"), 1));
  ASSERT_TRUE(writer.EndGroup());

  MToolOffset deflt = Chain({kThree[0], kThree[1]}, 0);
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffset back(2, 0);
  // Missing keys make the result false even though defaults stand in for them and the stored
  // position is taken.
  EXPECT_FALSE(back.ReadTagged(reader, _T("Offset"), deflt));
  EXPECT_EQ(back.GetCorrectionPosition(), 1);
  EXPECT_EQ(back.GetNumComponents(), 2) << "an empty array would not match the static flags";
  ExpectBitEqual(back.GetCorrection(), deflt.GetCorrection());
}

TEST(ToolOffsetTagged, ChainBreakingPositionIsNotTaken) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(writer.BeginGroup(_T("Offset")));
  // With one component the position can be 0 or 1, so 5 would point past the chain.
  ASSERT_TRUE(writer.WriteLong(_T("Correction Position"), 5));
  ASSERT_TRUE(writer.WriteLong(_T("ComponentsSize"), 1));
  ASSERT_TRUE(MTransform3D().Write(writer, _T("Components0")));
  ASSERT_TRUE(writer.WriteLong(_T("StaticSize"), 1));
  ASSERT_TRUE(writer.WriteBool(_T("Static0"), true));
  ASSERT_TRUE(writer.EndGroup());

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // Starts at position 1 while the defaults have 0. The 1 found at the end is thus the object's
  // own earlier value, neither the stored 5 nor the default.
  MToolOffset back(1, 1);
  EXPECT_FALSE(back.ReadTagged(reader, _T("Offset"), MToolOffset(1, 0)));
  EXPECT_EQ(back.GetCorrectionPosition(), 1);
}

}  // namespace
