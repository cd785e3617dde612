// The singular value decomposition (Golub and Reinsch: Householder reduction to bidiagonal form,
// accumulation of the transformations, implicit-shift QR steps) and the frame orthonormalisation
// built on it.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

namespace {

// Factors a matrix into singular values and two orthogonal matrices, and uses that to turn a
// nearly orthonormal 3 x 3 block into a rotation. Decompose does the numerical work on a square
// matrix in place; DecomposeWide pads its input to that shape and sorts the result, and taller
// matrices go through it transposed. Failure to converge within the pass limit travels up as
// false, and callers' matrices are written only after success.
constexpr int kMaxIterations = 30;
constexpr double kNegligible = 1e-10;

// Whether x is zero against the norm of the bidiagonal form.
bool Negligible(double x, double norm) {
  // With norm 1, an x of 1e-10 passes and 3e-10 does not. The <= lets a zero matrix, with norm 0,
  // count as converged.
  const double sum = norm + std::fabs(x);
  return sum - norm <= kNegligible * (sum + norm);
}

double SignOf(double magnitude, double sign) {
  // A sign of 0 counts as positive, so the result is never 0 for a nonzero magnitude.
  return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Decomposes the n x n matrix a in place into a = u diag(w) v^T (u replaces a); false when a
// value does not converge.
bool Decompose(FltMatrix& a, std::vector<double>& w, FltMatrix& v) {
  const int n = a.GetColumns();
  std::vector<double> rv1(n, 0.0);
  double g = 0.0, scale = 0.0, norm = 0.0;
  int l = 0;
  for (int i = 0; i < n; ++i) {  // Householder reduction to bidiagonal form
    l = i + 1;
    // Stores the off-diagonal value left by the previous pass. The first pass stores 0, and the
    // later search for a split relies on rv1[0] being 0.
    rv1[i] = scale * g;
    g = scale = 0.0;
    // Dividing by the sum of magnitudes keeps the squares from overflowing or vanishing. A column
    // of zeros needs no reflection and is skipped.
    for (int k = i; k < n; ++k) scale += std::fabs(a(k, i));
    if (scale != 0.0) {
      double s = 0.0;
      for (int k = i; k < n; ++k) {
        a(k, i) /= scale;
        s += a(k, i) * a(k, i);
      }
      const double f = a(i, i);
      // The sign opposite to f makes f - g add magnitudes, so nothing cancels and h is not 0. For
      // a column (3, 4), scale is 7, f is 3/7, g is -5/7 and w becomes -5.
      g = -SignOf(std::sqrt(s), f);
      const double h = f * g - s;
      a(i, i) = f - g;
      for (int j = l; j < n; ++j) {
        double sum = 0.0;
        for (int k = i; k < n; ++k) sum += a(k, i) * a(k, j);
        const double factor = sum / h;
        for (int k = i; k < n; ++k) a(k, j) += factor * a(k, i);
      }
      // The reflection vector stays in a, scaled back, for the accumulation of the left-hand side
      // below.
      for (int k = i; k < n; ++k) a(k, i) *= scale;
    }
    w[i] = scale * g;
    g = scale = 0.0;
    if (i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        double s = 0.0;
        for (int k = l; k < n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        const double f = a(i, l);
        g = -SignOf(std::sqrt(s), f);
        const double h = f * g - s;
        a(i, l) = f - g;
        // From l on, rv1 is only scratch space here; each entry gets its final value at the start
        // of its own pass.
        for (int k = l; k < n; ++k) rv1[k] = a(i, k) / h;
        for (int j = l; j < n; ++j) {
          double sum = 0.0;
          for (int k = l; k < n; ++k) sum += a(j, k) * a(i, k);
          for (int k = l; k < n; ++k) a(j, k) += sum * rv1[k];
        }
        for (int k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    norm = std::max(norm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  for (int i = n - 1; i >= 0; --i) {  // the right-hand transformations
    if (i < n - 1) {
      if (g != 0.0) {
        // At this point g and l still belong to row i + 1, so g is the off-diagonal value of row
        // i. Dividing twice avoids a product that could underflow.
        for (int j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j < n; ++j) {
          double s = 0.0;
          for (int k = l; k < n; ++k) s += a(i, k) * v(k, j);
          for (int k = l; k < n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
  for (int i = n - 1; i >= 0; --i) {  // the left-hand transformations
    l = i + 1;
    g = w[i];
    // This erases the row reflections stored in a, which is why the right-hand transformations
    // must be built first.
    for (int j = l; j < n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double s = 0.0;
        for (int k = l; k < n; ++k) s += a(k, i) * a(k, j);
        const double f = (s / a(i, i)) * g;
        for (int k = i; k < n; ++k) a(k, j) += f * a(k, i);
      }
      for (int j = i; j < n; ++j) a(j, i) *= g;
    } else {
      // For a zero singular value the column is cleared, and the 1 added below turns it into a
      // unit column.
      for (int j = i; j < n; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }
  // Works from the last value upwards; once value k has converged, later passes leave it alone.
  for (int k = n - 1; k >= 0; --k) {  // diagonalisation of the bidiagonal form
    for (int iteration = 1;; ++iteration) {
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 0; --l) {  // rv1[0] is 0: the search ends at l = 0 at the latest
        nm = l - 1;
        if (Negligible(rv1[l], norm)) {
          cancel = false;
          break;
        }
        // rv1[l] is not negligible but the diagonal value before it is, so cancel stays true and
        // rv1[l] has to be rotated out first.
        if (Negligible(w[nm], norm)) break;
      }
      if (cancel) {  // w[nm] is zero: rotate rv1[l] to rv1[k] away
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (Negligible(f, norm)) break;
          g = w[i];
          double h = std::hypot(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          // Each rotation is applied to the columns of a as well, which keeps the product of the
          // three factors unchanged.
          for (int j = 0; j < n; ++j) {
            const double y = a(j, nm), z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {  // converged: make the value non-negative
        if (z < 0.0) {
          // Negating the value and its column of v together leaves the product as it was: -5
          // becomes 5.
          w[k] = -z;
          for (int j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // Tested after convergence, so a value may still converge on pass 30, after 29 QR steps.
      if (iteration == kMaxIterations) return false;
      double x = w[l];  // the shift from the bottom 2 x 2 minor
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      double h = rv1[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = std::hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      for (int j = l; j <= nm; ++j) {  // the QR step
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = std::hypot(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        // The right-hand rotation of columns j and j + 1 goes into v; the left-hand one below goes
        // into a.
        for (int jj = 0; jj < n; ++jj) {
          const double vx = v(jj, j), vz = v(jj, i);
          v(jj, j) = vx * c + vz * s;
          v(jj, i) = vz * c - vx * s;
        }
        z = std::hypot(f, h);
        w[j] = z;
        // With z at 0 any rotation will do, so the previous c and s stay and no division by 0
        // occurs.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 0; jj < n; ++jj) {
          const double ay = a(jj, j), az = a(jj, i);
          a(jj, j) = ay * c + az * s;
          a(jj, i) = az * c - ay * s;
        }
      }
      // The block now starts with no coupling to its left; f is the remaining off-diagonal value
      // that further passes shrink.
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  return true;
}

// The decomposition of an m x n matrix with m <= n, on the matrix padded to n x n.
bool DecomposeWide(const FltMatrix& a, FltMatrix& u, FltMatrix& w, FltMatrix& v) {
  const int m = a.GetRows(), n = a.GetColumns();
  // The rows from m on are 0 and add singular values of 0, which sort to the end. A 2 x 3 input
  // gives three values, of which w holds two.
  FltMatrix work(n, n);
  work.SetColumns(a, 0);
  FltMatrix right(n, n);
  std::vector<double> values(n, 0.0);
  if (!Decompose(work, values, right)) return false;
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices lets one order pick the value and both of its columns: 1, 5, 3 gives the order
  // 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return values[i] > values[j]; });
  u = FltMatrix(m, m);
  v = FltMatrix(n, n);
  w = FltMatrix(m, n);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) v(r, c) = right(r, order[c]);
    if (c < m) {
      for (int r = 0; r < m; ++r) u(r, c) = work(r, order[c]);
      w(c, c) = values[order[c]];
    }
  }
  return true;
}

FltMatrix Block3(const FltMatrix& frame) { return frame.GetSubMatrix(2, 0, 2); }

}  // namespace

bool SingularValueDecomposition(const FltMatrix& a, FltMatrix& u, FltMatrix& w, FltMatrix& v) {
  if (a.GetRows() <= a.GetColumns()) return DecomposeWide(a, u, w, v);
  // The transpose of a is v x w^T x u^T, so u and v change places in the call and w is transposed
  // afterwards.
  if (!DecomposeWide(Transpose(a), v, w, u)) return false;
  w.Transpose();
  return true;
}

bool OrthonormaliseRotation(FltMatrix& frame) {
  constexpr double kSmall = 0.00001;
  const FltMatrix r = Block3(frame);
  // A block that is almost flat may have a slightly negative determinant from rounding, so only
  // values below -0.00001 are refused.
  if (r.Determinant3() < -kSmall) return false;
  FltMatrix u, w, v;
  if (!SingularValueDecomposition(r, u, w, v)) return false;
  // Dropping the singular values leaves the nearest orthogonal matrix, which may still be a
  // reflection.
  FltMatrix q = Multiply(u, Transpose(v));
  double d = q.Determinant3();
  // Entry (i, i) is the dot product of column i of q and of r, so a negative one means the column
  // points the wrong way.
  const FltMatrix s = Multiply(Transpose(q), r);
  for (int i = 0; i < 3; ++i) {
    if (s(i, i) < 0.0 && std::fabs(s(i, i)) > kSmall) {
      for (int row = 0; row < 3; ++row) q(row, i) = -q(row, i);
      // Negating one column negates the determinant, so d follows without being computed again.
      d = -d;
    }
  }
  // Still a reflection: only a column with almost no share in r can be turned without moving away
  // from it. For r = diag(1, 1, 0) and q = diag(1, 1, -1), column 2 is turned and q becomes the
  // identity.
  if (d < 0.0) {
    int i = 0;
    while (i < 3 && std::fabs(s(i, i)) > kSmall) ++i;
    if (i == 3) return false;
    for (int row = 0; row < 3; ++row) q(row, i) = -q(row, i);
  }
  if (std::fabs(q.Determinant3() - 1.0) > 0.001) return false;
  // Copies three rows and three columns, so the frame's origin and bottom row stay as they were.
  frame.SetColumns(q, 0);
  return true;
}
