// The 2-D bounding box and quadrilateral: normalising, extending, folding and their binary and
// tagged forms.
#include "framework/math/mquad.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/mpoint_testfilers.h"

namespace {

// Each coordinate becomes its fraction of the box's extent: (1 - 0) / 4 = 0.25 and (3 - 2) / 2 =
// 0.5. Points outside are not clamped, so x = -4 gives -1.
TEST(MBoundingBox2D, NormalizePoint) {
  const MBoundingBox2D box(MPoint2D(0, 2), MPoint2D(4, 4));
  EXPECT_EQ(box.NormalizePoint(MPoint2D(1, 3)), MPoint2D(0.25, 0.5));
  EXPECT_EQ(box.NormalizePoint(MPoint2D(-4, 2)), MPoint2D(-1, 0));
  // With zero width the x fraction is a plain division by zero: 1/0 and -1/0 give the signed
  // infinities and 0/0 gives NaN. The y axis is unaffected.
  const MBoundingBox2D thin(MPoint2D(1, 0), MPoint2D(1, 2));
  EXPECT_EQ(thin.NormalizePoint(MPoint2D(2, 1)).x, HUGE_VAL);
  EXPECT_EQ(thin.NormalizePoint(MPoint2D(0, 1)).x, -HUGE_VAL);
  EXPECT_TRUE(std::isnan(thin.NormalizePoint(MPoint2D(1, 1)).x));
  EXPECT_EQ(thin.NormalizePoint(MPoint2D(1, 1)).y, 0.5);
}

// A default box is inverted, Min at the largest double and Max at its negative, so the first
// Extend replaces both corners.
TEST(MBoundingBox2D, EmptyAndExtend) {
  MBoundingBox2D box;
  EXPECT_EQ(box.Min.x, 1.7976931348623157e308);
  EXPECT_EQ(box.Max.y, -1.7976931348623157e308);
  box.Extend(MPoint2D(1, -2));
  box.Extend(MPoint2D(-3, 5));
  EXPECT_EQ(box.Min, MPoint2D(-3, -2));
  EXPECT_EQ(box.Max, MPoint2D(1, 5));
}

TEST(MBoundingBox2D, BinaryInnerVersionFailsWhole) {
  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(MBoundingBox2D(MPoint2D(1, 2), MPoint2D(3, 4)).WriteBinary(w));
  // One version byte plus two points of 17 bytes (a version byte and two doubles) make 35, which
  // puts Max's version at offset 1 + 17 = 18.
  EXPECT_EQ(f.Bytes().size(), 35u);
  f.Bytes()[18] = 2;  // Max's version byte
  MFiler r(&f, nullptr);
  MBoundingBox2D box;
  EXPECT_FALSE(box.ReadBinary(r));
  // Min was read before Max was refused, so a failed read leaves the box partly overwritten.
  EXPECT_EQ(box.Min, MPoint2D(1, 2));
}

TEST(MQuadrilateral2D, RectangleAndFolding) {
  MQuadrilateral2D q;
  q.SetRectangle(MPoint2D(0, 0), MPoint2D(2, 1));
  EXPECT_EQ(q.GetVertex(1), MPoint2D(2, 0));
  EXPECT_EQ(q.GetVertex(3), MPoint2D(0, 1));
  EXPECT_FALSE(q.IsFolded());
  MBoundingBox2D b = q.GetBoundingBox();
  EXPECT_EQ(b.Min, MPoint2D(0, 0));
  EXPECT_EQ(b.Max, MPoint2D(2, 1));
  // The same rectangle from its opposite corner: the vertices still run round the outline, and the
  // bounding box sorts the coordinates again.
  q.SetRectangle(MPoint2D(2, 1), MPoint2D(0, 0));
  EXPECT_FALSE(q.IsFolded());
  b = q.GetBoundingBox();
  EXPECT_EQ(b.Min, MPoint2D(0, 0));
  q.SetRectangle(MPoint2D(0, 0), MPoint2D(1, 1));
  // The order is now (0,0), (1,1), (1,0), (0,1), whose first and third edges cross at (0.5, 0.5).
  std::swap(q.GetVertex(1), q.GetVertex(2));
  EXPECT_TRUE(q.IsFolded());
  // A dart: Vertex0 and Vertex2 on the same side of the diagonal Vertex1-Vertex3.
  q.GetVertex(0) = MPoint2D(2, 1);
  q.GetVertex(1) = MPoint2D(4, 0);
  q.GetVertex(2) = MPoint2D(2, 3);
  q.GetVertex(3) = MPoint2D(0, 0);
  EXPECT_TRUE(q.IsFolded());
  // The same dart entered from its tip: the diagonal now separates Vertex0 and Vertex2.
  q.GetVertex(0) = MPoint2D(0, 0);
  q.GetVertex(1) = MPoint2D(2, 1);
  q.GetVertex(2) = MPoint2D(4, 0);
  q.GetVertex(3) = MPoint2D(2, 3);
  // The diagonal is x = 2, with Vertex0 at x = 0 and Vertex2 at x = 4, so the answer for a dart
  // depends on its starting vertex.
  EXPECT_FALSE(q.IsFolded());
  q.SetAll(MPoint2D(3, 3));
  EXPECT_FALSE(q.IsFolded());
  EXPECT_EQ(q.GetBoundingBox().Min, q.GetBoundingBox().Max);
}

// A vertex missing from the file takes its value from the default and turns the result false, but
// reading carries on to Vertex3. The default (-7, -7) lies off the rectangle, so it cannot be
// mistaken for a stored vertex.
TEST(MQuadrilateral2D, TaggedMissingVertexStillReadsOthers) {
  MQuadrilateral2D q;
  q.SetRectangle(MPoint2D(0, 0), MPoint2D(2, 1));
  TestTaggedFiler f;
  MFilerTagged w = TaggedWriter(f);
  ASSERT_TRUE(q.Write(w, _T("Quad")));
  f.Groups().erase(_T("Quad/Vertex2"));
  f.Values().erase(_T("Quad/Vertex2/X"));
  f.Values().erase(_T("Quad/Vertex2/Y"));
  MQuadrilateral2D deflt, back;
  deflt.SetAll(MPoint2D(-7, -7));
  MFilerTagged r = TaggedReader(f);
  EXPECT_FALSE(back.Read(r, _T("Quad"), deflt));
  EXPECT_EQ(back.GetVertex(1), MPoint2D(2, 0));
  EXPECT_EQ(back.GetVertex(2), MPoint2D(-7, -7));
  EXPECT_EQ(back.GetVertex(3), MPoint2D(0, 1));
}

}  // namespace
