/*
 * Cuts the points into segments at gaps and steps, then replaces each inner row by a weighted sum
 * of its neighbours, the weights coming from precomputed least-squares fits. SetSettings only
 * marks the tables stale; the next enabled Filter rebuilds them through Prepare. NextSegment and
 * SmoothSegment work on member copies of the coordinates, so the pixels change only in Filter's
 * last loop.
 */
#include "scanserver/KeskDscanner/acquisition/mrowsmoother.h"

#include <algorithm>
#include <cmath>

namespace {

// Row c of the pseudo-inverse of M (a + b + 1 rows, n + 1 columns, M[i][j] = (i - a)^j): the
// coefficients that estimate the c-th polynomial coefficient at point a of the window -a .. b.
// False, out unchanged, when the inverse fails.
bool PolynomialCoefficients(int a, int b, int n, int c, double* out) {
  const int rows = a + b + 1;
  MMatrixDense m(rows, n + 1);
  for (int i = 0; i < rows; ++i) {
    double power = 1.0;
    for (int j = 0; j <= n; ++j) {
      m(i, j) = power;
      power *= i - a;
    }
  }
  if (!m.InvertSVD()) return false;
  for (int i = 0; i < rows; ++i) out[i] = m(c, i);
  return true;
}

}  // namespace

void MSpeckleFilter::SetSettings(const MSpeckleSettings& settings) {
  m_settings = settings;
  m_prepared = false;
}

void MSpeckleFilter::Prepare() {
  const int h = m_settings.WindowSize / 2;
  m_leftHalfWidth = m_rightHalfWidth = static_cast<SHORT>(h);
  m_valid = h >= 1 && (m_settings.AutomaticDegree || m_settings.Degree == 1 ||
                       m_settings.Degree == 2);
  m_prepared = true;
  if (!m_valid) return;

  std::vector<double> value(h + 1, 0.0);
  std::vector<double> slope(h + 1, 0.0);
  m_jumpKernel.assign(2 * h + 2, 0.0);
  PolynomialCoefficients(h, 0, 2, 0, value.data());
  PolynomialCoefficients(h, 0, 2, 1, slope.data());
  // Carries the left fit half a column on; the right half carries its fit half a column back and
  // subtracts it. Rows stepping from 0 to 10 between the halves give -10, constant rows 0.
  for (int k = 0; k <= h; ++k) m_jumpKernel[k] = value[k] + 0.5 * slope[k];
  PolynomialCoefficients(0, h, 2, 0, value.data());
  PolynomialCoefficients(0, h, 2, 1, slope.data());
  for (int k = 0; k <= h; ++k) m_jumpKernel[h + 1 + k] = -value[k] + 0.5 * slope[k];
  double squares = 0.0;
  for (double v : m_jumpKernel) squares += v * v;
  // Independent row noise of standard deviation NoiseLevel gives the kernel sum that deviation
  // times the root of squares; the threshold is five times this.
  m_jumpThreshold = m_settings.NoiseLevel * 5.0 * std::sqrt(squares);

  m_linear.SetSize(2 * h + 1, h);
  m_quadratic.SetSize(2 * h + 1, h);
  m_linear.SetAll(0.0);
  m_quadratic.SetAll(0.0);
  std::vector<double> row(2 * h + 1, 0.0);
  for (int i = 0; i < h; ++i) {
    if (PolynomialCoefficients(i + 1, i + 1, 1, 0, row.data())) {
      for (int k = 0; k < 2 * i + 3; ++k) m_linear(k, i) = row[k];
    }
    if (PolynomialCoefficients(i + 1, i + 1, 2, 0, row.data())) {
      for (int k = 0; k < 2 * i + 3; ++k) m_quadratic(k, i) = row[k];
    }
  }
}

bool MSpeckleFilter::Filter(MArray<MScanPixel>& pixels) {
  if (!m_settings.Enable) return true;
  if (!m_prepared) Prepare();
  if (!m_valid) return true;
  const int n = pixels.GetSize();
  m_x.resize(n);
  m_y.resize(n);
  for (int i = 0; i < n; ++i) {
    m_x[i] = pixels[i].GetCoordinate().x;
    m_y[i] = pixels[i].GetCoordinate().y;
  }
  m_result = m_y;
  for (int start = 0; start < n;) {
    const int end = NextSegment(start);
    SmoothSegment(start, end);
    start = end;
  }
  for (int i = 0; i < n; ++i) {
    if (m_result[i] != m_y[i]) pixels[i].SetCoordinate(MPoint2D(m_x[i], m_result[i]));
  }
  return true;
}

int MSpeckleFilter::NextSegment(int start) const {
  const int n = static_cast<int>(m_y.size());
  const double* x = m_x.data();
  const double* y = m_y.data();
  int e = start + 1;
  while (e < n && x[e] - x[e - 1] <= 1.5 && std::fabs(y[e] - y[e - 1]) <= m_jumpThreshold) ++e;
  const int h = m_leftHalfWidth;
  const int width = 2 * h + 2;
  // With h = 2 and w = 10 the kernel spans points 10 to 15, and a step cuts before 13, the first
  // point of the right half.
  for (int w = start + 1; w + width - 1 < e - 1; ++w) {
    double step = 0.0;
    for (int k = 0; k < width; ++k) step += m_jumpKernel[k] * y[w + k];
    if (std::fabs(step) > m_jumpThreshold) return w + h + 1;
  }
  return e;
}

// The new rows go to the result; every fit reads the unfiltered rows.
void MSpeckleFilter::SmoothSegment(int start, int end) {
  if (end - start < 3) return;
  const int big = m_leftHalfWidth;
  const double* y = m_y.data();
  for (int p = start + 1; p <= end - 2; ++p) {
    // Shrinks the window to keep it symmetric near the ends: for points 0 to 9 and big = 3, point
    // 1 gets h = 1, points 3 to 6 get 3.
    const int h = std::min({big, p - start, end - 1 - p});
    const double* lin = &m_linear(0, h - 1);
    const double* quad = &m_quadratic(0, h - 1);
    double l = 0.0;
    double q = 0.0;
    for (int k = 0; k <= 2 * h; ++k) {
      l += y[p - h + k] * lin[k];
      q += y[p - h + k] * quad[k];
    }
    double value = q;
    if (!m_settings.AutomaticDegree) {
      value = m_settings.Degree == 1 ? l : q;
    } else {
      // Stays huge where the spread window would leave the segment, which selects the quadratic.
      // On rows following x squared with h = 1, l is 2/3 and coarse 6 at the vertex, so curvature
      // shows as a difference.
      double coarse = 1e99;
      if (p >= start + 3 * big && p < end - 3 * big) {
        coarse = 0.0;
        for (int k = 0; k <= 2 * h; ++k) coarse += y[p - 3 * h + 3 * k] * lin[k];
      }
      if (std::fabs(coarse - l) <= m_settings.DeltaMax) value = l;
    }
    m_result[p] = value;
  }
}
