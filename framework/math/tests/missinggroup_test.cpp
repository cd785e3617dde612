// A tagged read of a missing group takes the defaults and leaves the reads around it in place.
#include <gtest/gtest.h>

#include "framework/core/tests/support/missinggroup.h"
#include "framework/math/mbox.h"
#include "framework/math/mbspline.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquad.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mtransform.h"
#include "framework/math/mtransformaffine.h"

namespace {

using missinggroup::ExpectDefaultsAndPlace;
using missinggroup::ExpectReadsAroundStayInPlace;
using missinggroup::TaggedText;

TEST(MissingGroup, MPoint2D) {
  // The starting values differ from the defaults in every coordinate, so a coordinate left
  // untouched cannot pass for a default.
  MPoint2D point(7, 8);
  ExpectDefaultsAndPlace(point, MPoint2D(1, 2), &MPoint2D::Read, &MPoint2D::Write);
}

TEST(MissingGroup, MPoint3D) {
  MPoint3D point(7, 8, 9);
  ExpectDefaultsAndPlace(point, MPoint3D(1, 2, 3), &MPoint3D::Read, &MPoint3D::Write);
}

TEST(MissingGroup, MBoundingBox2D) {
  // The corners use numbers that the default box does not repeat, which would reveal a corner that
  // kept its old value.
  MBoundingBox2D box(MPoint2D(5, 6), MPoint2D(7, 8));
  ExpectDefaultsAndPlace(box, MBoundingBox2D(MPoint2D(0, 1), MPoint2D(2, 3)), &MBoundingBox2D::Read,
                         &MBoundingBox2D::Write);
}

TEST(MissingGroup, MQuadrilateral2D) {
  MQuadrilateral2D quad;
  quad.SetRectangle(MPoint2D(5, 6), MPoint2D(7, 8));
  MQuadrilateral2D deflt;
  deflt.SetAll(MPoint2D(1, 1));
  ExpectDefaultsAndPlace(quad, deflt, &MQuadrilateral2D::Read, &MQuadrilateral2D::Write);
}

TEST(MissingGroup, MQuaternion) {
  // Four halves make a unit quaternion (4 * 0.25 = 1) that differs from the identity used as
  // default.
  MQuaternion q(0.5, 0.5, 0.5, 0.5);
  ExpectDefaultsAndPlace(q, MQuaternion(1, 0, 0, 0), &MQuaternion::Read, &MQuaternion::Write);
}

TEST(MissingGroup, MTransform3D) {
  MTransform3D transform;
  // The translation moves the transform away from the default-constructed one, so falling back to
  // the default is a visible change.
  transform.SetTranslation(1, 2, 3);
  ExpectDefaultsAndPlace(transform, MTransform3D(), &MTransform3D::Read, &MTransform3D::Write);
}

TEST(MissingGroup, MAffineTransform3D) {
  MAffineTransform3D transform;
  // The box has a different extent along each axis (2, 4 and 8), so the scales differ from one
  // another as well as from the default.
  transform.SetBoxNormalization(MPoint3D(0, 0, 0), MPoint3D(2, 4, 8));
  ExpectDefaultsAndPlace(transform, MAffineTransform3D(), &MAffineTransform3D::Read,
                         &MAffineTransform3D::Write);
}

// A spline takes nothing it cannot use whole: a missing group leaves it as it was.
TEST(MissingGroup, MBSpline) {
  MDoubleArray knots;
  // Five knots of order 2 give three control points, a usable spline that must survive the read.
  for (double k : {0.0, 0.0, 1.0, 2.0, 2.0}) knots.Add(k);
  MBSpline spline(2, knots);
  // The written text is taken before and after, so the comparison covers what Write stores and not
  // just the order.
  const MString before = TaggedText(spline, &MBSpline::Write);
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return spline.Read(filer, tag, MBSpline()); });
  EXPECT_TRUE(TaggedText(spline, &MBSpline::Write) == before);
}

}  // namespace
