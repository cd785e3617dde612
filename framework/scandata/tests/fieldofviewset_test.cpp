// MFieldOfViewSet: binary and tagged round trips, bad counts, reads without a size and the bounding
// box.
#include "framework/scandata/mfieldofviewset.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "framework/scandata/tests/support/calibgrid_filers.h"

using calibgrid_test::ReadTaggedText;
using calibgrid_test::ReadThrough;
using calibgrid_test::RecordBytes;
using calibgrid_test::WriteTaggedText;
using calibgrid_test::WriteThrough;

namespace {

// Takes the corners as lower x and z first, then higher x and z. The bounding box expectations
// depend on that order.
MFieldOfView Fov(double x0, double z0, double x1, double z1, const TCHAR* name) {
  MFieldOfView f(MPoint2D(x0, z0), MPoint2D(x1, z1));
  f.SetName(name);
  return f;
}

void ExpectSameFov(const MFieldOfView& a, const MFieldOfView& b) {
  EXPECT_EQ(a.Min, b.Min);
  EXPECT_EQ(a.Max, b.Max);
  EXPECT_TRUE(a.GetName() == b.GetName());
}

// The third element has an empty name, so both round trips also carry a string of length zero. The
// first two overlap without either containing the other.
MFieldOfViewSet ThreeFovs() {
  MFieldOfViewSet set;
  set.Add(Fov(-10, 80, 10, 120, _T("near")));
  set.Add(Fov(-20, 100, 5, 150, _T("far")));
  set.Add(Fov(0, 0, 1, 1, _T("")));
  return set;
}

TEST(FieldOfViewSet, BinaryRoundTripKeepsEveryElementInOrder) {
  const MFieldOfViewSet set = ThreeFovs();
  bool ok = false;
  const auto bytes = WriteThrough([&](MFiler& f) { return set.WriteBinary(f); }, &ok);
  ASSERT_TRUE(ok);
  MFieldOfViewSet back;
  // The target starts with an element of its own. A read that appended instead of replacing would
  // end with four elements and "old" at index 0.
  back.Add(Fov(1, 1, 2, 2, _T("old")));
  std::size_t used = 0;
  ASSERT_TRUE(ReadThrough(bytes, [&](MFiler& f) { return back.ReadBinary(f); }, &used));
  // The read has to stop exactly at the end of the record, otherwise whatever follows it in the
  // same stream would be read from the wrong position.
  EXPECT_EQ(used, bytes.size());
  ASSERT_EQ(back.GetSize(), 3);
  for (int i = 0; i < 3; ++i) ExpectSameFov(back.GetAt(i), set.GetAt(i));
}

TEST(FieldOfViewSet, BinaryReadRefusesBadCounts) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool result;
    // An upper bound, not an expected size: a failed read may leave the elements it got before the
    // data ran out.
    int maxSize;
  };
  const auto oneFov = WriteThrough([](MFiler& f) { return Fov(0, 0, 1, 1, _T("a")).WriteBinary(f); });
  // The largest positive 32-bit count is followed by a single element, so the read must fail when
  // the data ends. With a count of 2 and one element it fails at the second.
  const Case cases[] = {
      {"no count", {}, false, 1},
      {"negative count", RecordBytes().Long(-1).Get(), false, 1},
      {"empty set", RecordBytes().Long(0).Get(), true, 0},
      {"count beyond the data", RecordBytes().Long(2147483647).Append(oneFov).Get(), false, 256},
      {"one element short", RecordBytes().Long(2).Append(oneFov).Get(), false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MFieldOfViewSet set;
    EXPECT_EQ(ReadThrough(c.bytes, [&](MFiler& f) { return set.ReadBinary(f); }), c.result);
    EXPECT_LE(set.GetSize(), c.maxSize);
    // Checked for each row, so the stored count of 2147483647 must not be turned directly into an
    // allocation.
    EXPECT_LE(set.GetCapacity(), 256);
  }
}

TEST(FieldOfViewSet, TaggedRoundTrip) {
  const MFieldOfViewSet set = ThreeFovs();
  bool ok = false;
  const MString text = WriteTaggedText([&](MFilerTagged& f) { return set.Write(f, _T("FOV")); }, &ok);
  ASSERT_TRUE(ok);
  MFieldOfViewSet back;
  ASSERT_TRUE(ReadTaggedText(text, [&](MFilerTagged& f) { return back.Read(f, _T("FOV"), MFieldOfView()); }));
  ASSERT_EQ(back.GetSize(), 3);
  for (int i = 0; i < 3; ++i) ExpectSameFov(back.GetAt(i), set.GetAt(i));
}

TEST(FieldOfViewSet, TaggedReadWithoutSizeReadsUntilTheFirstGap) {
  // No FOVSize is written and FOV2 is left out. The read takes FOV0 and FOV1, finds nothing at
  // index 2 and ends successfully there, so FOV3 is not reached.
  const MString text = WriteTaggedText([](MFilerTagged& f) {
    return Fov(0, 0, 1, 1, _T("a")).Write(f, _T("FOV0")) && Fov(0, 0, 2, 2, _T("b")).Write(f, _T("FOV1")) &&
           Fov(0, 0, 3, 3, _T("c")).Write(f, _T("FOV3"));
  });
  MFieldOfViewSet back;
  EXPECT_TRUE(ReadTaggedText(text, [&](MFilerTagged& f) { return back.Read(f, _T("FOV"), MFieldOfView()); }));
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_TRUE(back.GetAt(1).GetName() == _T("b"));
}

// A stored count that the elements do not reach is a failed read, not a shorter set.
TEST(FieldOfViewSet, TaggedReadStoppingShortOfItsSizeFails) {
  const MString text = WriteTaggedText([](MFilerTagged& f) {
    return f.WriteLong(_T("FOVSize"), 3) && Fov(0, 0, 1, 1, _T("a")).Write(f, _T("FOV0")) &&
           Fov(0, 0, 2, 2, _T("b")).Write(f, _T("FOV1"));
  });
  MFieldOfViewSet back;
  EXPECT_FALSE(ReadTaggedText(text, [&](MFilerTagged& f) { return back.Read(f, _T("FOV"), MFieldOfView()); }));
  // The two elements read before the failure stay in the set, so a caller has to look at the
  // result and not at the size.
  EXPECT_EQ(back.GetSize(), 2);
}

TEST(FieldOfViewSet, BoundingBoxIsTheUnion) {
  MFieldOfViewSet set;
  // The box of an empty set is inverted, with Min at the largest double and Max at its negative.
  // Taking minima and maxima against it then yields the first element's own corners.
  const MBoundingBox2D empty = set.GetBoundingBox();
  EXPECT_EQ(empty.Min, MPoint2D(DBL_MAX, DBL_MAX));
  EXPECT_EQ(empty.Max, MPoint2D(-DBL_MAX, -DBL_MAX));

  set.Add(Fov(-10, 80, 10, 120, _T("a")));
  EXPECT_EQ(set.GetBoundingBox().Min, MPoint2D(-10, 80));
  EXPECT_EQ(set.GetBoundingBox().Max, MPoint2D(10, 120));

  set.Add(Fov(-20, 100, 5, 150, _T("b")));
  // The box mixes both elements: x runs from -20 (second) to 10 (first), z from 80 (first) to 150
  // (second).
  EXPECT_EQ(set.GetBoundingBox().Min, MPoint2D(-20, 80));
  EXPECT_EQ(set.GetBoundingBox().Max, MPoint2D(10, 150));
}

TEST(FieldOfViewSet, SetSizeDeletesBeyondAndCreatesDefaultsOnAccess) {
  MFieldOfViewSet set = ThreeFovs();
  set.SetSize(1);
  ASSERT_EQ(set.GetSize(), 1);
  EXPECT_TRUE(set.GetAt(0).GetName() == _T("near"));
  set.SetSize(3);
  ASSERT_EQ(set.GetSize(), 3);
  // The deleted third element also had an empty name, so the name alone could not reveal a
  // leftover. Its Min was (0, 0), while a fresh default has DBL_MAX.
  EXPECT_EQ(set.GetAt(2).Min, MPoint2D(DBL_MAX, DBL_MAX));
  EXPECT_TRUE(set.GetAt(2).GetName().IsEmpty());
}

TEST(FieldOfViewSet, AssignmentIsDeep) {
  MFieldOfViewSet a = ThreeFovs();
  MFieldOfViewSet b;
  b = a;
  // The source is changed after the assignment. If the two sets shared their elements, b would
  // show "changed" as well.
  a.GetAt(0).SetName(_T("changed"));
  EXPECT_TRUE(b.GetAt(0).GetName() == _T("near"));
  EXPECT_EQ(b.GetSize(), 3);
}

}  // namespace
