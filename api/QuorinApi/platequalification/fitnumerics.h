// The numerics of the plate fitter beyond the framework's matrices and solvers: the residual
// histogram's inlier window, the solver for the scanner's two in-plane axes with the
// intersection of two conics, the refinement of an orthonormal pair, and small vector and
// matrix routines. Conics are symmetric 3x3 matrices Q (points x with x^T Q x = 0), lines
// 3-vectors l (points with l . x = 0); a complex point is three MComplex appended in turn.
// Statuses: 0 success, 1 a wrong size, 6 no orthonormal frame, 8 no solution.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mcomplex.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtransform.h"

namespace platequalification {

// mask[i] = 1 for the values in the narrowest run of at least three histogram bins that holds
// the fraction b of the finite values (the heaviest of the narrowest), else 0. The bins span the
// finite values' range, about range / a x 3 of them, at most 100. When every finite value is
// the same, each finite value is an inlier; values that are not finite never are.
void FindInlierWindow(const MVectorDense& values, double a, double b, MVectorDense& mask);

// Unit vectors x, z with x square to z and L x + H z = 0 in the least-squares sense (L and H
// K x 3): X = [x | -x], Z = [z | -z]. Status 8, X and Z empty, when there is no candidate or
// H has no pseudo-inverse.
int SolveAxisPair(const MMatrixDense& l, const MMatrixDense& h, MMatrixDense& x, MMatrixDense& z);
// Ten Gauss-Newton steps on the orthonormal pair from (x0, z0) for A x + B z = 0: both vectors
// turn by one rotation each step. False when a step's pseudo-inverse fails (x, z then hold the
// pair reached).
bool RefineAxisPair(const MMatrixDense& a, const MMatrixDense& b, const MPoint3D& x0,
                    const MPoint3D& z0, MPoint3D& x, MPoint3D& z);

// The intersections of two conics. Two non-degenerate conics go through their pencil; otherwise
// the degenerate one is split into its two lines, each intersected with the other conic.
int IntersectConics(const MMatrixDense& a, const MMatrixDense& b, MArray<MComplex>& points);
// Through a degenerate member of the pencil A + lambda B; status 8 when none splits.
int IntersectConicPencil(const MMatrixDense& a, const MMatrixDense& b, MArray<MComplex>& points);
// The two lines of a degenerate conic; status 8 (the lines' first elements NaN) when the
// adjugate's largest diagonal element is negative.
int SplitDegenerateConic(const MMatrixDense& m, MPoint3D& l1, MPoint3D& l2);
// Appends the two (possibly complex, possibly equal) intersections of the line with the conic.
// A line whose direction lies on the conic (no quadratic term) meets it once at a finite point
// and once at infinity (its direction), both appended.
int IntersectLineConic(const MPoint3D& l, const MMatrixDense& q, MArray<MComplex>& points);
// Two points spanning the line.
void PointsOnLine(const MPoint3D& l, MPoint3D& p, MPoint3D& q);

// The adjugate of a symmetric 3x3 matrix from its upper triangle; status 1 for another size.
int SymmetricAdjugate(const MMatrixDense& m, MMatrixDense& adjugate);
// The number of singular values above 1e-6; 0, with failed set, when the decomposition fails.
int NumericalRank(const MMatrixDense& m, bool* failed = nullptr);
// Largest over smallest singular value (infinity for a zero smallest one, NaN when the
// decomposition fails); the normal variant is that of M^T M.
double ConditionNumber(const MMatrixDense& m);
double ConditionNumberNormal(const MMatrixDense& m);
// The rotation by the rotation vector r (Rodrigues), zero translation; status 1 when r has not
// three elements.
int RotationFromVector(const MVectorDense& r, MTransform3D& rotation);
// The rotation part orthonormalised in place (x, then z = x x column 1, then y = z x x), the
// bottom row (0, 0, 0, 1); status 6, t unchanged, when a column is degenerate.
int OrthonormaliseTransform(MTransform3D& t);
// a x b; status 1 when a size is not 3.
int CrossProduct(const MVectorDense& a, const MVectorDense& b, MVectorDense& out);
// [[0, z, -y], [-z, 0, x], [y, -x, 0]]: minus the cross-product matrix of p.
MMatrixDense SkewMatrix(const MPoint3D& p);
// The lengths of the columns' first three elements and the columns divided by them.
void NormaliseColumns(const MMatrixDense& m, MVectorDense& lengths, MMatrixDense& unit);
void NormaliseColumns(const MArray<MPoint3D>& points, MVectorDense& lengths, MMatrixDense& unit);

// Element-wise vector operations (the size of a).
MVectorDense Sum(const MVectorDense& a, const MVectorDense& b);
MVectorDense Difference(const MVectorDense& a, const MVectorDense& b);
MVectorDense Scaled(const MVectorDense& a, double s);
MVectorDense Divided(const MVectorDense& a, double s);
MVectorDense Negated(const MVectorDense& a);
// n elements of a from start.
MVectorDense Slice(const MVectorDense& a, int start, int n);
// Column c from row r0 to r1, or row r from column c0 to c1 (ends included).
MVectorDense ColumnSegment(const MMatrixDense& m, int c, int r0, int r1);
MVectorDense RowSegment(const MMatrixDense& m, int r, int c0, int c1);
MVectorDense FromPoint(const MPoint3D& p);
// With r0 == r1 the vector goes into row r0 from column c0 to c1, otherwise into column c0
// from row r0 to r1.
void SetIntoMatrix(MMatrixDense& m, const MVectorDense& v, int r0, int r1, int c0, int c1);

}  // namespace platequalification
