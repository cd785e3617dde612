/*
 * Evaluates B-spline basis functions and their derivatives over a knot vector, classifies and
 * transforms the knots, and stores the spline in binary or tagged form. FindSpan turns a parameter
 * into a span, the index of the knot that ends its interval; for order k only functions span - k
 * to span - 1 can be nonzero there. BuildTable then fills a triangular table for that span, from
 * which values and derivatives are taken. Order, control-point count and knots must agree (knots =
 * count + order), or FindSpan gives -1.
 */
#include "framework/math/mbspline.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "framework/math/marrayfiler.h"

namespace {

constexpr double kEps = DBL_EPSILON;  // 2^-52

// Buffers owned for one call of an allocating MBSpline operation: on the stack up to order 8,
// else on the heap.
class CallBuffers {
 public:
  // The n places are cut into a k x k table, two rows of k and one run of 2k. Order 8 needs 64 +
  // 32 = 96, which just fills the stack array. The pointers aim into this object, so they are
  // valid only while it lives.
  explicit CallBuffers(int k) {
    const std::size_t n = static_cast<std::size_t>(k) * k + 4 * static_cast<std::size_t>(k);
    double* p = m_small.data();
    if (n > m_small.size()) {
      try {
        m_storage.resize(n);
      } catch (const std::bad_alloc&) {
        MArrayOutOfMemory();
      }
      p = m_storage.data();
    }
    m_buffers = {p, p + k * k, p + k * k + k, p + k * k + 2 * k};
  }
  const mbspline::Buffers& Get() const { return m_buffers; }

 private:
  std::array<double, 8 * 8 + 4 * 8> m_small{};  // zeroed as the heap storage is
  std::vector<double> m_storage;
  mbspline::Buffers m_buffers{};
};

// The triangular table of basis values (upper part, column j holds the j + 1 values of order
// j + 1) and knot differences (lower part), k x k, row-major.
void BuildTable(const MDoubleArray& t, int k, double u, int span, const mbspline::Buffers& b) {
  double* ndu = b.table;
  const int s = span - 1;
  ndu[0] = 1.0;
  // Each pass raises the order by one. A lower-order value is split between two neighbours: one
  // part goes to row r, the other waits in saved for row r + 1. With k = 2, knots 0 0 1 1, u =
  // 0.25 and span 2, the last column becomes 0.75, 0.25.
  for (int j = 1; j < k; ++j) {
    b.left[j] = u - t[s + 1 - j];
    b.right[j] = t[s + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      // u cancels, leaving t[s + r + 1] - t[s + 1 - j + r]. For ascending knots this covers t[s]
      // to t[s + 1], so a span of nonzero length keeps the divisor above zero.
      ndu[j * k + r] = b.right[r + 1] + b.left[j - r];
      const double temp = ndu[r * k + j - 1] / ndu[j * k + r];
      ndu[r * k + j] = saved + b.right[r + 1] * temp;
      saved = b.left[j - r] * temp;
    }
    ndu[j * k + j] = saved;
  }
}

}  // namespace

namespace mbspline {

// Levels 1 and 2 add values of lower order, not derivatives: k - 1 values of order k - 1 from
// values[k], and k - 2 of order k - 2 from values[2 * k].
void ComputeBasisFunctions(const MDoubleArray& t, int k, double* values, double u, int span,
                           int level, const Buffers& b) {
  BuildTable(t, k, u, span, b);
  const double* ndu = b.table;
  for (int r = 0; r < k; ++r) values[r] = ndu[r * k + k - 1];
  if (level >= 1 && k >= 2)
    for (int r = 0; r < k - 1; ++r) values[k + r] = ndu[r * k + k - 2];
  if (level >= 2 && k >= 3)
    for (int r = 0; r < k - 2; ++r) values[2 * k + r] = ndu[r * k + k - 3];
}

void ComputeDerivatives(const MDoubleArray& t, int k, double* values, double u, int span, int count,
                        const Buffers& b) {
  BuildTable(t, k, u, span, b);
  const double* ndu = b.table;
  const int p = k - 1;
  const int n = count < p ? count : p;
  for (int j = 0; j < k; ++j) values[j] = ndu[j * k + p];
  // A piece of degree p has only zero derivatives beyond the p-th, and the table has no columns
  // for them.
  for (int d = n + 1; d <= count; ++d)
    for (int j = 0; j < k; ++j) values[d * k + j] = 0.0;
  // Derivative kk needs only the coefficients of derivative kk - 1, so two rows suffice and swap
  // roles after each pass.
  double* a[2] = {b.rows, b.rows + k};
  for (int r = 0; r <= p; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int kk = 1; kk <= n; ++kk) {
      double dsum = 0.0;
      const int rk = r - kk, pk = p - kk;
      if (r >= kk) {
        a[s2][0] = a[s1][0] / ndu[(pk + 1) * k + rk];
        dsum = a[s2][0] * ndu[rk * k + pk];
      }
      // j1 and j2 keep rk + j inside the table's rows of order pk + 1. The first and last terms
      // are handled apart, since each has just one preceding coefficient.
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = (r - 1 <= pk) ? kk - 1 : p - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[(pk + 1) * k + rk + j];
        dsum += a[s2][j] * ndu[(rk + j) * k + pk];
      }
      if (r <= pk) {
        a[s2][kk] = -a[s1][kk - 1] / ndu[(pk + 1) * k + r];
        dsum += a[s2][kk] * ndu[r * k + pk];
      }
      values[kk * k + r] = dsum;
      std::swap(s1, s2);
    }
  }
  // The loops above leave out the factor p! / (p - kk)!. For p = 3 it runs 3, 6, 6 for the first
  // three derivatives.
  double factor = p;
  for (int kk = 1; kk <= n; ++kk) {
    for (int j = 0; j < k; ++j) values[kk * k + j] *= factor;
    factor *= (p - kk);
  }
}

}  // namespace mbspline

void MBSpline::Set(int order, const MDoubleArray& knots) {
  m_order = order;
  SetKnots(knots);
}

void MBSpline::SetKnots(const MDoubleArray& knots) {
  m_knots = knots;
  // Needs m_order set beforehand, which is why Set stores it first: 7 knots of order 3 give 4
  // control points. Too few knots make the count negative, which IsConsistent rejects.
  m_count = m_knots.GetSize() - m_order;
  m_property = GetKnotVectorType();
}

// The knots stay, but the count of -1 makes IsConsistent fail until SetKnots derives it anew.
void MBSpline::SetOrder(int order) {
  m_order = order;
  m_count = -1;
  m_property = -1;
}

// Tests against the outermost knots, not the range t[k - 1] to t[n] that NormalizeKnots maps to
// 0..1.
bool MBSpline::IsInRange(double x) const {
  const int size = m_knots.GetSize();
  return size > 0 && m_knots[0] <= x && x <= m_knots[size - 1];
}

bool MBSpline::IsConsistent() const {
  return m_order >= 1 && m_count >= 0 && m_knots.GetSize() == m_count + m_order;
}

int MBSpline::FindSpan(double u) const {
  // With fewer control points than the order no span holds k basis functions.
  if (!IsConsistent() || m_count < m_order) return -1;
  const int k = m_order, n = m_count;
  const MDoubleArray& t = m_knots;
  for (int i = k; i < n; ++i) {
    if (u < t[i] - kEps) {
      // For i > k the previous knot failed this test, so t[i - 1] < t[i] is certain. For i = k
      // nothing is known yet, and empty intervals must be skipped. A u within kEps below a knot
      // counts as on it.
      if (i > k) return i;
      while (!(t[i - 1] < t[i])) {
        if (++i > n) return -1;
      }
      return i;
    }
  }
  // Reached when u is at or beyond t[n - 1], so the right end still gets a span. For order 3 and
  // knots 0 0 0 0.5 1 1 1, u = 0.25 gives 3, while 0.5 and 1 give 4.
  for (int e = n; e >= 1; --e) {
    if (t[e - 1] < t[e]) return e;
    if (e - 2 < k) return -1;
  }
  return -1;
}

int MBSpline::GetKnotVectorType() const {
  const int k = m_order, n = m_count;
  if (!IsConsistent() || n < k - 1) return -1;
  const MDoubleArray& t = m_knots;
  bool clampedStart = true;
  for (int m = 0; m < k; ++m) clampedStart = clampedStart && std::fabs(t[m]) < kEps;
  if (clampedStart) {
    for (int m = n; m < n + k; ++m)
      if (!(std::fabs(t[m] - 1.0) < kEps)) return -1;
    return 0;
  }
  // Periodic form: knots n - k + 1 places apart must differ by 1 at both ends, for example by 4
  // places with k = 3 and n = 6.
  for (int m = 0; m <= k - 2; ++m) {
    if (!(std::fabs(t[m + n - k + 1] - t[m] - 1.0) <= kEps)) return -1;
    if (!(std::fabs(t[n + 1 + m] - t[k + m] - 1.0) <= kEps)) return -1;
  }
  return 1;
}

bool MBSpline::IsEqual(const MBSpline& other, double tolerance) const {
  if (m_order != other.m_order || m_count != other.m_count) return false;
  if (other.m_knots.GetSize() < m_knots.GetSize()) return false;
  // The negated <= makes a NaN knot count as different.
  for (int m = 0; m < m_knots.GetSize(); ++m)
    if (!(std::fabs(m_knots[m] - other.m_knots[m]) <= tolerance)) return false;
  return true;
}

void MBSpline::NormalizeKnots() {
  if (!IsConsistent()) return;
  // Both ends are saved first because the loop overwrites them. Order 3 with knots 2 2 2 3 4 4 4
  // has a = 2 and b = 4, so 3 becomes 0.5.
  const double a = m_knots[m_order - 1];
  const double b = m_knots[m_count];
  if (std::fabs(a) <= kEps && std::fabs(b - 1.0) <= kEps) return;
  for (int m = 0; m < m_knots.GetSize(); ++m) m_knots[m] = (m_knots[m] - a) / (b - a);
}

void MBSpline::ReverseKnots() {
  // Mirroring reads from the far end, which the loop would already have overwritten without the
  // copy. Knots 0 0 0.25 1 1 become 0 0 0.75 1 1.
  const MDoubleArray copy(m_knots);
  const int size = copy.GetSize();
  for (int m = 0; m < size; ++m) m_knots[m] = 1.0 - copy[size - 1 - m];
}

void MBSpline::GetGrevilleAbscissae(MDoubleArray& out) const {
  const int n = m_count < 0 ? 0 : m_count;
  out.SetSize(n);
  if (n == 0 || !IsConsistent()) return;
  // Each abscissa is the mean of k - 1 consecutive knots, updated by the knot entering and the one
  // leaving. Starting at 0 presumes that the first mean is 0. Order 3 with knots 0 0 0 0.5 1 1 1
  // gives 0, 0.25, 0.75, 1.
  out[0] = 0.0;
  for (int m = 0; m + 1 < n; ++m)
    out[m + 1] = out[m] + (m_knots[m + m_order] - m_knots[m + 1]) / (m_order - 1);
}

void MBSpline::ComputeBasisFunctions(double* values, double u, int span, int level) const {
  CallBuffers buffers(m_order);
  mbspline::ComputeBasisFunctions(m_knots, m_order, values, u, span, level, buffers.Get());
}

void MBSpline::ComputeDerivatives(double* values, double u, int span, int count) const {
  CallBuffers buffers(m_order);
  mbspline::ComputeDerivatives(m_knots, m_order, values, u, span, count, buffers.Get());
}

int MBSpline::Derivatives(double u, int count, MDoubleArray& ders) const {
  const int span = FindSpan(u);
  // Without a span ders stays untouched; otherwise row d of m_order values holds derivative d.
  if (span < 0) return -1;
  ders.SetSize((count + 1) * m_order);
  ComputeDerivatives(&ders[0], u, span, count);
  return span;
}

double MBSpline::BasisValue(int index, double u) const {
  double value = 0.0, first = 0.0, second = 0.0;
  BasisValueAndDerivatives(index, u, value, first, second);
  return value;
}

void MBSpline::BasisValueAndDerivative(int index, double u, double& value,
                                       double& first) const {
  double second = 0.0;
  BasisValueAndDerivatives(index, u, value, first, second);
}

void MBSpline::BasisValueAndDerivatives(int index, double u, double& value, double& first,
                                        double& second) const {
  value = first = second = 0.0;
  const int span = FindSpan(u);
  // Outside its local support a function and its derivatives are zero, as already set.
  if (span < 0 || index < span - m_order || index >= span) return;
  MDoubleArray ders;
  Derivatives(u, 2, ders);
  const int j = index - (span - m_order);
  value = ders[j];
  first = ders[m_order + j];
  second = ders[2 * m_order + j];
}

void MBSpline::AllBasis(double u, MDoubleArray& values) const {
  MDoubleArray first, second;
  AllBasisWithDerivatives(u, values, first, second);
}

void MBSpline::AllBasisWithDerivative(double u, MDoubleArray& values,
                                      MDoubleArray& first) const {
  MDoubleArray second;
  AllBasisWithDerivatives(u, values, first, second);
}

void MBSpline::AllBasisWithDerivatives(double u, MDoubleArray& values, MDoubleArray& first,
                                       MDoubleArray& second) const {
  const int n = m_count < 0 ? 0 : m_count;
  MDoubleArray* outs[3] = {&values, &first, &second};
  for (MDoubleArray* out : outs) {
    out->SetSize(n);
    for (int i = 0; i < n; ++i) (*out)[i] = 0.0;
  }
  MDoubleArray ders;
  const int span = Derivatives(u, 2, ders);
  if (span < 0) return;
  // Scatters the m_order local results to their global indices; the other entries keep the zeros
  // set above.
  for (int j = 0; j < m_order; ++j)
    for (int d = 0; d < 3; ++d) (*outs[d])[span - m_order + j] = ders[d * m_order + j];
}

void MBSpline::NonZeroBasis(double u, int& firstIndex, MDoubleArray& values) const {
  const int k = m_order < 0 ? 0 : m_order;
  values.SetSize(k);
  const int span = FindSpan(u);
  if (span < 0) {
    firstIndex = -1;
    for (int j = 0; j < k; ++j) values[j] = 0.0;
    return;
  }
  firstIndex = span - k;
  ComputeBasisFunctions(&values[0], u, span, 0);
}

bool MBSpline::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  LONG property = 0, order = 0, count = 0, knotCount = 0;
  bool ok = filer.ReadLong(&property);
  ok = filer.ReadLong(&order) && ok;
  ok = filer.ReadLong(&count) && ok;
  if (count < 0 || order < 0 || order > 100) return false;
  // Evaluation takes k basis functions from n control points: 1 <= k <= n.
  if (order < 1 || order > count) return false;
  // The sum is formed in 64 bits, as a count near the 32-bit maximum would overflow. Members are
  // assigned only after the last knot is read, so a failed read leaves the spline unchanged.
  if (!ok || !filer.ReadLong(&knotCount) || knotCount != LONGLONG{count} + order) return false;
  // Grown as values arrive, so that a forged count cannot demand storage the stream lacks.
  MDoubleArray knots;
  for (int m = 0; m < knotCount; ++m) {
    double value = 0.0;
    if (!filer.ReadDouble(&value)) return false;
    knots.Add(value);
  }
  m_property = property;
  m_order = order;
  m_count = count;
  m_knots = knots;
  return true;
}

// Mirrors the limits of both readers, so a writer reports false for a spline they would refuse,
// although its data has been written by then.
bool MBSpline::IsReadable() const {
  return m_order >= 1 && m_order <= 100 && m_count >= m_order &&
         m_knots.GetSize() == m_count + m_order;
}

bool MBSpline::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteLong(m_property);
  ok = filer.WriteLong(m_order) && ok;
  ok = filer.WriteLong(m_count) && ok;
  ok = WriteArrayBinary(filer, m_knots) && ok;
  return ok && IsReadable();
}

bool MBSpline::ReadImpTagged(MFilerTagged& filer, const MBSpline& deflt) {
  LONG version = 0, property = 0, order = 0;
  filer.ReadLong(_T("Version"), &version, 0);
  bool ok = filer.ReadLong(_T("Property"), &property, deflt.m_property);
  ok = filer.ReadLong(_T("Order"), &order, deflt.m_order) && ok;
  MDoubleArray knots;
  ok = ReadArrayTagged(filer, _T("Knot"), knots, 0.0) && ok;
  // At least one control point per basis function of the order: 1 <= k <= n.
  if (order < 1 || order > 100 || knots.GetSize() < 2 * order) return false;
  m_property = property;
  m_order = order;
  m_knots = knots;
  // The tagged form stores no control-point count, so it is derived from the knots.
  m_count = knots.GetSize() - order;
  return ok;
}

bool MBSpline::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), 1);
  ok = filer.WriteLong(_T("Property"), m_property) && ok;
  ok = filer.WriteLong(_T("Order"), m_order) && ok;
  ok = WriteArrayTagged(filer, _T("Knot"), m_knots) && ok;
  return ok && IsReadable();
}

bool MBSpline::Read(MFilerTagged& filer, const MString& tag, const MBSpline& deflt) {
  // A missing group leaves the spline as it was, as a bad one does.
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MBSpline::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}
