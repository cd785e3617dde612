/*
 * Solves for a perpendicular unit pair x, z that best satisfies L x + H z = 0, and separately
 * picks inliers from a list of values by histogram. SolveAxisPair eliminates z, so that the two
 * constraints on the pair become two conics in x; their common points are the candidates, and the
 * one with the least residual is polished by RefineAxisPair. Conics are met by splitting a
 * degenerate one into two lines and cutting another conic with each. Points travel in a flat
 * array, three entries each, and a failed split travels on as NaN coordinates that the candidate
 * test discards. The routines share no state; results go back through return values and output
 * arguments.
 */
#include "api/QuorinApi/platequalification/fitnumerics.h"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/math/debugprintf.h"
#include "framework/math/mpolynomialroots.h"
#include "framework/math/mrotation.h"
#include "framework/math/msvd.h"

namespace platequalification {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads the first three elements only, so the matrix needs at least three columns; Column likewise
// needs three rows.
MPoint3D Row(const MMatrixDense& m, int r) { return MPoint3D(m(r, 0), m(r, 1), m(r, 2)); }
MPoint3D Column(const MMatrixDense& m, int c) { return MPoint3D(m(0, c), m(1, c), m(2, c)); }

MPoint3D Times(const MMatrixDense& m, const MPoint3D& v) {
  return MPoint3D(Row(m, 0).Dot(v), Row(m, 1).Dot(v), Row(m, 2).Dot(v));
}

double Quadratic(const MPoint3D& a, const MMatrixDense& q, const MPoint3D& b) {
  return a.Dot(Times(q, b));
}

// Keeps the layout SolveAxisPair relies on when it steps through the array by three: x, y, z of
// one point, each with its real and imaginary part.
void AppendPoint(MArray<MComplex>& points, const MPoint3D& re, const MPoint3D& im) {
  points.Add(MComplex{re.x, im.x});
  points.Add(MComplex{re.y, im.y});
  points.Add(MComplex{re.z, im.z});
}

double Det(const MPoint3D& a, const MPoint3D& b, const MPoint3D& c) { return a.Dot(b.Cross(c)); }

// The singular values of m; false when the decomposition fails.
bool SingularValues(const MMatrixDense& m, MVectorDense& s) {
  MSingularValueDecomposition svd(m);
  if (!svd.Decompose()) return false;
  s = svd.GetS();
  return true;
}

// The index of the largest magnitude; only a strictly larger one replaces the choice.
int LargestDiagonal(const MMatrixDense& p) {
  int best = 0;
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(p(i, i)) > largest) {
      largest = std::fabs(p(i, i));
      best = i;
    }
  }
  return best;
}

}  // namespace

// Works in three passes: the range of the finite values, a normalised histogram over it, then the
// shortest qualifying run of bins from each start. The mask is zeroed first, so every early return
// leaves no inliers.
void FindInlierWindow(const MVectorDense& values, double a, double b, MVectorDense& mask) {
  const int n = values.GetSize();
  mask.SetSize(n);
  mask.SetZero();
  double vmin = kInfinity, vmax = -kInfinity;
  for (int i = 0; i < n; ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) continue;
    if (v < vmin) vmin = v;
    if (v > vmax) vmax = v;
  }
  // The bounds are still +infinity and -infinity here when no finite value was seen.
  if (vmin > vmax) return;  // no finite value
  const double range = vmax - vmin;
  // A zero range would give a zero bin width and a division by zero in binOf.
  if (range == 0.0) {
    for (int i = 0; i < n; ++i) mask[i] = std::isfinite(values[i]) ? 1.0 : 0.0;
    return;
  }
  const double bins = range / a * 3;
  // The clamp comes before the cast because converting a double beyond the int range is undefined;
  // a tiny a, or a zero one, makes the quotient huge or infinite.
  int k = bins < INT_MAX ? static_cast<int>(bins) : INT_MAX;
  if (k < 3) k = 3;
  // Dividing by k - 1 leaves a last bin for the maximum itself. With range 10 and a = 3, k is 10,
  // the width 10/9 and the count 10. With a = 0.1, k is 300, so the width becomes 10/99 and the
  // count 100.
  double width = range / (k - 1);
  int count = 100;
  if (width * 100 > range) {
    count = static_cast<int>(std::floor(range / width)) + 1;
  } else {
    width = range / 99;
  }
  const auto binOf = [&](double v) {
    const int bin = static_cast<int>(std::floor((v - vmin) / width));
    // Rounding in the division must not push the maximum past the last bin.
    return bin < count ? bin : count - 1;
  };
  std::vector<double> histogram(count, 0.0);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) continue;
    histogram[binOf(values[i])] += 1;
    total += 1;
  }
  for (double& h : histogram) h /= total;
  int bestStart = -1, bestWidth = 0;
  double bestMass = 0;
  // With bins 0.1, 0.5, 0.2, 0.2 and b = 0.75, start 0 needs three bins for 0.8 and start 1 three
  // for 0.9; start 2 never reaches b. The widths tie, so the heavier run, bins 1 to 3, wins. On
  // equal width and mass the earlier start stays.
  for (int s = 0; s < count; ++s) {
    double sum = 0;
    int w = 0;
    for (int j = s; j < count; ++j) {
      sum += histogram[j];
      if (sum >= b && j - s + 1 >= 3) {
        w = j - s + 1;
        break;
      }
    }
    if (w == 0) continue;
    if (bestWidth == 0 || w < bestWidth || (w == bestWidth && sum > bestMass)) {
      bestStart = s;
      bestWidth = w;
      bestMass = sum;
    }
  }
  // No run reached the fraction b, so the mask stays all zero.
  if (bestStart < 0) return;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) continue;
    const int bin = binOf(values[i]);
    if (bin >= bestStart && bin < bestStart + bestWidth) mask[i] = 1.0;
  }
}

int SolveAxisPair(const MMatrixDense& l, const MMatrixDense& h, MMatrixDense& x,
                  MMatrixDense& z) {
  // Diagnostic only: the condition numbers do not influence the solution, though each costs a
  // decomposition.
  DebugPrintf(_T("SolveAxisPair: cond(L'L) %g, cond(H'H) %g\n"), ConditionNumberNormal(l),
              ConditionNumberNormal(h));
  // Emptied before anything can fail, so that each return of 8 leaves both outputs empty.
  x.SetSize(0, 0);
  z.SetSize(0, 0);
  MMatrixDense pseudo(h);
  if (!pseudo.InvertSVD()) return 8;
  const MMatrixDense d = pseudo * l;  // z = -D x
  const MMatrixDense dt = d.Transposed();
  // With z = -D x, x square to z means x^T D x = 0. Only the symmetric part of D contributes to
  // that form, and the conic routines need a symmetric matrix.
  MMatrixDense c1 = (d + dt) * 0.5;
  // Equal lengths of x and z mean x^T (D^T D - I) x = 0. Both conditions ignore the scale of x, so
  // x can be treated as a homogeneous point and normalised afterwards.
  MMatrixDense c2 = dt * d - MMatrixDense::Identity(3);
  MArray<MComplex> points;
  IntersectConics(c1, c2, points);
  int best = -1;
  double bestResidual = kInfinity;
  MPoint3D bestX;
  for (int p = 0; p + 2 < points.GetSize(); p += 3) {
    // Only real parts are kept, so a complex conjugate pair gives the same candidate twice. Such a
    // candidate need not meet the constraints exactly; RefineAxisPair makes the pair orthonormal
    // again.
    MPoint3D candidate(points[p].re, points[p + 1].re, points[p + 2].re);
    // Written as a negated comparison so that NaN points, which come from a conic that could not
    // be split, are dropped along with zero vectors.
    if (!(candidate.Norm() > 0)) continue;
    candidate.Normalize();
    const MPoint3D zc = -Times(d, candidate);
    double residual = 0;
    for (int r = 0; r < l.GetRows(); ++r) {
      const double e = Row(l, r).Dot(candidate) + Row(h, r).Dot(zc);
      residual += e * e;
    }
    if (residual < bestResidual) {
      bestResidual = residual;
      best = p;
      bestX = candidate;
    }
  }
  if (best < 0) return 8;
  MPoint3D rx, rz;
  if (!RefineAxisPair(l, h, bestX, -Times(d, bestX), rx, rz)) return 8;
  // Negating both vectors leaves the residual's size unchanged, so the equations cannot tell the
  // two solutions apart and both are returned, in matching columns.
  x.SetSize(3, 2);
  z.SetSize(3, 2);
  const double xs[3] = {rx.x, rx.y, rx.z}, zs[3] = {rz.x, rz.y, rz.z};
  for (int i = 0; i < 3; ++i) {
    x(i, 0) = xs[i];
    x(i, 1) = -xs[i];
    z(i, 0) = zs[i];
    z(i, 1) = -zs[i];
  }
  return 0;
}

bool RefineAxisPair(const MMatrixDense& a, const MMatrixDense& b, const MPoint3D& x0,
                    const MPoint3D& z0, MPoint3D& x, MPoint3D& z) {
  x = x0.Divided(x0.Norm());
  // Removes z's component along x before normalising. The steps below only rotate the pair, so the
  // right angle has to be established here.
  z = z0 - z0.Dot(x) * x;
  z.Normalize();
  const int k = a.GetRows();
  for (int step = 0; step < 10; ++step) {
    MMatrixDense j(k, 3);
    MVectorDense r(k);
    for (int i = 0; i < k; ++i) {
      const MPoint3D ai = Row(a, i), bi = Row(b, i);
      // A small turn w changes x by w x x, and a . (w x x) = w . (x x a). The derivative of the
      // residual with respect to w is therefore x x a + z x b.
      const MPoint3D ji = x.Cross(ai) + z.Cross(bi);
      j(i, 0) = ji.x;
      j(i, 1) = ji.y;
      j(i, 2) = ji.z;
      r[i] = ai.Dot(x) + bi.Dot(z);
    }
    // Replaces the K x 3 Jacobian by its pseudo-inverse, so the product with r below is the
    // least-squares step; the turn is its negative. There is no convergence test: all ten steps
    // run unless this fails.
    if (!j.InvertSVD()) return false;
    const MVectorDense delta = j.MultiplyVector(r);
    MVectorDense turn(3);
    for (int i = 0; i < 3; ++i) turn[i] = -delta[i];
    MTransform3D rotation;
    RotationFromVector(turn, rotation);
    rotation.Rotate(x);
    rotation.Rotate(z);
  }
  return true;
}

int IntersectConics(const MMatrixDense& a, const MMatrixDense& b, MArray<MComplex>& points) {
  // A failed decomposition counts as rank 0, so that conic is treated as degenerate. When both are
  // degenerate, b is the one split.
  const int rankA = NumericalRank(a), rankB = NumericalRank(b);
  if (rankA == 3 && rankB == 3) {
    IntersectConicPencil(a, b, points);
    return 0;
  }
  // Split the degenerate conic, whichever it is, and meet its lines with the other.
  const bool splitB = rankB < 3;
  MPoint3D l1, l2;
  // The status of the split, like that of the pencil above, is not passed on. SolveAxisPair
  // notices a failure by finding no usable candidate in points.
  SplitDegenerateConic(splitB ? b : a, l1, l2);
  IntersectLineConic(l1, splitB ? a : b, points);
  IntersectLineConic(l2, splitB ? a : b, points);
  return 0;
}

int IntersectConicPencil(const MMatrixDense& a, const MMatrixDense& b, MArray<MComplex>& points) {
  const MPoint3D a0 = Column(a, 0), a1 = Column(a, 1), a2 = Column(a, 2);
  const MPoint3D b0 = Column(b, 0), b1 = Column(b, 1), b2 = Column(b, 2);
  MDoubleArray cubic;
  // The determinant is linear in each column, so det(A + lambda B) expands into these sums,
  // constant term first: the coefficient of lambda^n takes n columns from B. IntersectConics comes
  // here only with B of full rank, which keeps the cubic term from vanishing.
  cubic.Add(Det(a0, a1, a2));
  cubic.Add(Det(a0, a1, b2) + Det(a0, b1, a2) + Det(b0, a1, a2));
  cubic.Add(Det(a0, b1, b2) + Det(b0, a1, b2) + Det(b0, b1, a2));
  cubic.Add(Det(b0, b1, b2));
  MArray<MComplex> roots;
  if (FindPolynomialRoots(cubic, roots) != kPolynomialRootsOk) return 8;
  for (int i = 0; i < roots.GetSize() && i < 3; ++i) {
    if (!(std::fabs(roots[i].im) < 1e-6)) continue;
    // Every point common to A and B also lies on A + lambda B, so cutting this member's lines with
    // A alone gives all the intersections. A real root whose member has no real lines is skipped
    // for the next one.
    const MMatrixDense m = b * roots[i].re + a;
    MPoint3D l1, l2;
    if (SplitDegenerateConic(m, l1, l2) != 0) continue;
    IntersectLineConic(l1, a, points);
    IntersectLineConic(l2, a, points);
    return 0;
  }
  return 8;
}

int SplitDegenerateConic(const MMatrixDense& m, MPoint3D& l1, MPoint3D& l2) {
  MMatrixDense c(m);
  // A rank 1 matrix is a double line and already has the form l l^T. For two distinct lines, the
  // negated adjugate is the outer product of their meeting point with itself; adding that point's
  // skew matrix reduces m to rank 1. For 2xy = 0 the point is (0, 0, 1) and c has the single
  // element c(0, 1) = 2, giving the lines (0, 2, 0) and (2, 0, 0).
  if (NumericalRank(m) != 1) {
    MMatrixDense adjugate;
    SymmetricAdjugate(m, adjugate);
    const MMatrixDense p = adjugate * -1.0;
    const int i = LargestDiagonal(p);
    if (!(p(i, i) > 0)) {
      // Negative: no real lines; zero: no lines at all.
      l1.x = l2.x = kNaN;
      return 8;
    }
    const MPoint3D point = Column(p, i).Divided(std::sqrt(p(i, i)));
    c = m + SkewMatrix(point);
  }
  int row = 0, column = 0;
  double largest = 0;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(c(r, k)) > largest) {
        largest = std::fabs(c(r, k));
        row = r;
        column = k;
      }
    }
  }
  if (largest == 0) {
    l1.x = l2.x = kNaN;
    return 8;
  }
  // In a rank 1 matrix every nonzero row is a multiple of one line and every nonzero column a
  // multiple of the other. Taking those through the largest element avoids a zero or badly rounded
  // one.
  l1 = Row(c, row);
  l2 = Column(c, column);
  return 0;
}

int IntersectLineConic(const MPoint3D& l, const MMatrixDense& q, MArray<MComplex>& points) {
  MPoint3D p, d;
  PointsOnLine(l, p, d);
  // Putting p + s d into the conic gives g s^2 + 2 m s + k = 0. For the conic diag(1, 1, -1) and
  // the line (1, 0, -2), p = (2, 0, 1) and d = (0, 1, 0), so g = 1, m = 0, k = 3, and the points
  // are the complex pair (2, +-i sqrt 3, 1).
  const double g = Quadratic(d, q, d), m = Quadratic(p, q, d), k = Quadratic(p, q, p);
  const MPoint3D zero;
  if (g == 0) {
    // p + s d meets the conic where 2 m s + k = 0, and again at infinity, in d.
    AppendPoint(points, m != 0 ? p + (-k / (2 * m)) * d : p, zero);
    AppendPoint(points, d, zero);
    return 0;
  }
  const double discriminant = m * m - g * k;
  const double s = std::sqrt(std::fabs(discriminant));
  if (discriminant >= 0) {
    AppendPoint(points, p + ((s - m) / g) * d, zero);
    AppendPoint(points, p + ((-m - s) / g) * d, zero);
  } else {
    const MPoint3D re = p + (-m / g) * d;
    AppendPoint(points, re, (s / g) * d);
    AppendPoint(points, re, (-s / g) * d);
  }
  return 0;
}

void PointsOnLine(const MPoint3D& l, MPoint3D& p, MPoint3D& q) {
  // The line at infinity, with only a z component, has no finite point, so two points at infinity
  // span it. The limit is absolute and so depends on the line's scale.
  if (std::fabs(l.x) < 1e-6 && std::fabs(l.y) < 1e-6) {
    p = MPoint3D(1, 0, 0);
    q = MPoint3D(0, 1, 0);
    return;
  }
  q = MPoint3D(-l.y, l.x, 0);
  // The third coordinate of p is the larger of l.x and l.y in magnitude, hence not zero, while
  // that of q is zero; the two points therefore cannot coincide.
  p = std::fabs(l.y) > std::fabs(l.x) ? MPoint3D(0, -l.z, l.y) : MPoint3D(-l.z, 0, l.x);
}

int SymmetricAdjugate(const MMatrixDense& m, MMatrixDense& adjugate) {
  if (m.GetRows() != 3 || m.GetCols() != 3) return 1;
  adjugate.SetSize(3, 3);
  const double m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2), m11 = m(1, 1), m12 = m(1, 2),
               m22 = m(2, 2);
  adjugate(0, 0) = m11 * m22 - m12 * m12;
  adjugate(0, 1) = m12 * m02 - m22 * m01;
  adjugate(0, 2) = m12 * m01 - m02 * m11;
  adjugate(1, 1) = m22 * m00 - m02 * m02;
  adjugate(1, 2) = m02 * m01 - m12 * m00;
  adjugate(2, 2) = m11 * m00 - m01 * m01;
  adjugate(1, 0) = adjugate(0, 1);
  adjugate(2, 0) = adjugate(0, 2);
  adjugate(2, 1) = adjugate(1, 2);
  return 0;
}

int NumericalRank(const MMatrixDense& m, bool* failed) {
  MVectorDense s;
  const bool ok = SingularValues(m, s);
  if (failed) *failed = !ok;
  if (!ok) return 0;
  int rank = 0;
  // The threshold is absolute, not relative to the largest singular value, so scaling a matrix can
  // change its rank here.
  for (int i = 0; i < s.GetSize(); ++i) rank += s[i] > 1e-6 ? 1 : 0;
  return rank;
}

double ConditionNumber(const MMatrixDense& m) {
  MVectorDense s;
  if (!SingularValues(m, s)) return kNaN;
  double largest = s[0], smallest = s[0];
  for (int i = 1; i < s.GetSize(); ++i) {
    if (s[i] > largest) largest = s[i];
    if (s[i] < smallest) smallest = s[i];
  }
  const double condition = smallest == 0 ? kInfinity : std::fabs(largest / smallest);
  DebugPrintf(_T("condition number %g\n"), condition);
  return condition;
}

// Forming M^T M squares the ratio: singular values 10 and 1 give 100, not 10.
double ConditionNumberNormal(const MMatrixDense& m) { return ConditionNumber(m.Transposed() * m); }

int RotationFromVector(const MVectorDense& r, MTransform3D& rotation) {
  if (r.GetSize() != 3) return 1;
  const MPoint3D v(r[0], r[1], r[2]);
  const double angle = v.Norm();
  // A zero vector has no direction to serve as an axis, so it maps to the identity.
  rotation = angle == 0 ? MTransform3D() : RotationAboutAxis(angle, v);
  return 0;
}

int OrthonormaliseTransform(MTransform3D& t) {
  // The work is done on a copy, which is assigned back only on success.
  MTransform3D out = t;
  if (!t.Orthonormalized(out)) return 6;
  out(3, 0) = out(3, 1) = out(3, 2) = 0.0;
  out(3, 3) = 1.0;
  t = out;
  return 0;
}

int CrossProduct(const MVectorDense& a, const MVectorDense& b, MVectorDense& out) {
  if (a.GetSize() != 3 || b.GetSize() != 3) return 1;
  // The product is complete before the assignment, so out may be the same vector as a or b.
  out = FromPoint(MPoint3D(a[0], a[1], a[2]).Cross(MPoint3D(b[0], b[1], b[2])));
  return 0;
}

// Times v this gives v x p. The sign does not matter to SplitDegenerateConic, where the opposite
// one would only swap the two lines.
MMatrixDense SkewMatrix(const MPoint3D& p) {
  const double data[9] = {0, p.z, -p.y, -p.z, 0, p.x, p.y, -p.x, 0};
  return MMatrixDense(3, 3, data);
}

void NormaliseColumns(const MMatrixDense& m, MVectorDense& lengths, MMatrixDense& unit) {
  const int n = m.GetCols();
  lengths.SetSize(n);
  unit.SetSize(3, n);
  for (int c = 0; c < n; ++c) {
    const MPoint3D column = Column(m, c);
    lengths[c] = column.Norm();
    // A zero column has length 0, and its unit column becomes NaN.
    for (int r = 0; r < 3; ++r) unit(r, c) = m(r, c) / lengths[c];
  }
}

void NormaliseColumns(const MArray<MPoint3D>& points, MVectorDense& lengths, MMatrixDense& unit) {
  MMatrixDense m(3, points.GetSize());
  for (int c = 0; c < points.GetSize(); ++c) {
    m(0, c) = points[c].x;
    m(1, c) = points[c].y;
    m(2, c) = points[c].z;
  }
  NormaliseColumns(m, lengths, unit);
}

// As in Difference, b must have at least as many elements as a; the sizes are not compared.
MVectorDense Sum(const MVectorDense& a, const MVectorDense& b) {
  MVectorDense r(a);
  for (int i = 0; i < r.GetSize(); ++i) r[i] += b[i];
  return r;
}

MVectorDense Difference(const MVectorDense& a, const MVectorDense& b) {
  MVectorDense r(a);
  for (int i = 0; i < r.GetSize(); ++i) r[i] -= b[i];
  return r;
}

MVectorDense Scaled(const MVectorDense& a, double s) {
  MVectorDense r(a);
  for (int i = 0; i < r.GetSize(); ++i) r[i] *= s;
  return r;
}

MVectorDense Divided(const MVectorDense& a, double s) {
  MVectorDense r(a);
  for (int i = 0; i < r.GetSize(); ++i) r[i] /= s;
  return r;
}

MVectorDense Negated(const MVectorDense& a) { return Scaled(a, -1.0); }

MVectorDense Slice(const MVectorDense& a, int start, int n) {
  MVectorDense r(n);
  for (int i = 0; i < n; ++i) r[i] = a[start + i];
  return r;
}

MVectorDense ColumnSegment(const MMatrixDense& m, int c, int r0, int r1) {
  MVectorDense v(r1 - r0 + 1);
  for (int r = r0; r <= r1; ++r) v[r - r0] = m(r, c);
  return v;
}

MVectorDense RowSegment(const MMatrixDense& m, int r, int c0, int c1) {
  MVectorDense v(c1 - c0 + 1);
  for (int c = c0; c <= c1; ++c) v[c - c0] = m(r, c);
  return v;
}

MVectorDense FromPoint(const MPoint3D& p) {
  MVectorDense v(3);
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
  return v;
}

void SetIntoMatrix(MMatrixDense& m, const MVectorDense& v, int r0, int r1, int c0, int c1) {
  // A single row is decided by r0 == r1 alone; in the column case c1 is not used.
  if (r0 == r1) {
    for (int c = c0; c <= c1; ++c) m(r0, c) = v[c - c0];
  } else {
    for (int r = r0; r <= r1; ++r) m(r, c0) = v[r - r0];
  }
}

}  // namespace platequalification
