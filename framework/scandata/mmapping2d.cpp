#include "framework/scandata/mmapping2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/math/marrayfiler.h"

void MakeUniformKnots(int order, int count, MDoubleArray& knots) {
  const int k = std::max(order, 0), n = std::max(count, 0);
  knots.SetSize(n + k);
  for (int i = 0; i < k; ++i) knots[i] = 0.0;
  for (int i = k; i < n; ++i) knots[i] = static_cast<double>(i - k + 1) / (n - k + 1);
  for (int i = n; i < n + k; ++i) knots[i] = 1.0;
}

void MakeUniformSpline(MBSpline& spline, int order, int count) {
  MDoubleArray knots;
  MakeUniformKnots(order, count, knots);
  spline.Set(order, knots);
}

bool WriteDoubleArrayTagged(MFilerTagged& filer, const MString& tag, const MDoubleArray& array) {
  return WriteArrayTagged(filer, tag, array);
}

bool ReadDoubleArrayTagged(MFilerTagged& filer, const MString& tag, MDoubleArray& array,
                           double deflt) {
  array.SetSize(0);
  array.SetGrowBy(100);
  LONG n = 0;
  const bool counted = filer.ReadLong(tag + _T("Size"), &n, 2147483647);
  for (LONG i = 0; i < n; ++i) {
    double value = deflt;
    if (!filer.ReadDouble(marray_filer::ElementTag(tag, i), &value, deflt)) break;
    array.Add(value);
  }
  return !counted || array.GetSize() == n;
}

bool WriteDoubleArrayBinary(MFiler& filer, const MDoubleArray& array) {
  return WriteArrayBinary(filer, array);
}

bool ReadDoubleArrayBinary(MFiler& filer, MDoubleArray& array) {
  return ReadArrayBinary(filer, array);
}

namespace mmapping {

namespace {

bool IsSplineUsable(const MBSpline& s) {
  const int k = s.GetOrder(), n = s.GetControlPointCount();
  if (k < 1 || n < k || s.GetKnotCount() != n + k) return false;
  for (int i = 0; i < n + k; ++i) {
    if (!std::isfinite(s.GetKnot(i))) return false;
    if (i > 0 && s.GetKnot(i) < s.GetKnot(i - 1)) return false;
  }
  return true;
}

}  // namespace

bool IsConsistent(const MBSpline& u, const MBSpline& v, int controlCount) {
  if (!IsSplineUsable(u) || !IsSplineUsable(v)) return false;
  return std::int64_t{u.GetControlPointCount()} * v.GetControlPointCount() == controlCount;
}

int FindSpan(const MBSpline& spline, double x) {
  const MDoubleArray& t = spline.GetKnots();
  int s = spline.GetOrder();
  const int n = spline.GetControlPointCount();
  while (s < n && t[s] <= x) ++s;
  return s;
}

}  // namespace mmapping

namespace {

// The orders-many non-zero basis values of both directions at uv, with the index of the
// first control element they weigh; false outside the knot ranges.
// The basis values of one spline's span: on the stack up to order 16, else on the heap.
class SpanValues {
 public:
  SpanValues() = default;
  SpanValues(const SpanValues&) = delete;
  SpanValues& operator=(const SpanValues&) = delete;

  // Room for k values; raises the framework's out-of-memory error when the heap has none.
  double* Take(int k) {
    m_size = static_cast<std::size_t>(k);
    m_values = m_small.data();
    if (m_size > m_small.size()) {
      try {
        m_heap.resize(m_size);
      } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
      }
      m_values = m_heap.data();
    }
    return m_values;
  }
  std::size_t size() const { return m_size; }
  double operator[](std::size_t i) const { return m_values[i]; }

 private:
  std::array<double, 16> m_small{};
  std::vector<double> m_heap;
  double* m_values = m_small.data();
  std::size_t m_size = 0;
};

struct LocalBasis {
  SpanValues nu, nv;
  int first = 0;
};

bool ComputeLocalBasis(const MBSpline& us, const MBSpline& vs, const MPoint2D& uv,
                       LocalBasis& basis) {
  if (!us.IsInRange(uv.x) || !vs.IsInRange(uv.y)) return false;
  const int ku = us.GetOrder(), kv = vs.GetOrder();
  const int su = mmapping::FindSpan(us, uv.x), sv = mmapping::FindSpan(vs, uv.y);
  us.ComputeBasisFunctions(basis.nu.Take(ku), uv.x, su, 0);
  vs.ComputeBasisFunctions(basis.nv.Take(kv), uv.y, sv, 0);
  basis.first = (su - ku) * vs.GetControlPointCount() + (sv - kv);
  return true;
}

}  // namespace

MMapping2D::MMapping2D() : MMapping2D(3, 3, 5, 5) {}

MMapping2D::MMapping2D(int spansU, int spansV) : MMapping2D(3, 3, spansU + 2, spansV + 2) {}

MMapping2D::MMapping2D(int orderU, int orderV, int countU, int countV) {
  MakeUniformSpline(m_uSpline, orderU, countU);
  MakeUniformSpline(m_vSpline, orderV, countV);
  m_controls.SetSize(std::max(countU, 0) * std::max(countV, 0));
  for (int i = 0; i < m_controls.GetSize(); ++i) m_controls[i] = MPoint2D(0.0, 0.0);
}

MMapping2D::MMapping2D(int orderU, int orderV, const MDoubleArray& knotsU,
                       const MDoubleArray& knotsV, const MPoint2DArray& controls) {
  Set(orderU, orderV, knotsU, knotsV, controls);
}

void MMapping2D::Set(int orderU, int orderV, const MDoubleArray& knotsU,
                     const MDoubleArray& knotsV, const MPoint2DArray& controls) {
  m_uSpline.Set(orderU, knotsU);
  m_vSpline.Set(orderV, knotsV);
  m_controls = controls;
}

void MMapping2D::Set(const MBSpline& splineU, const MBSpline& splineV,
                     const MPoint2DArray& controls) {
  m_uSpline = splineU;
  m_vSpline = splineV;
  m_controls = controls;
}

bool MMapping2D::IsConsistent() const {
  return mmapping::IsConsistent(m_uSpline, m_vSpline, m_controls.GetSize());
}

bool MMapping2D::Evaluate(const MPoint2D& uv, MPoint3D& out) const {
  out = MPoint3D(0.0, 0.0, 0.0);
  LocalBasis b;
  if (!IsConsistent() || !ComputeLocalBasis(m_uSpline, m_vSpline, uv, b)) return false;
  const int nv = m_vSpline.GetControlPointCount();
  for (std::size_t i = 0; i < b.nu.size(); ++i) {
    for (std::size_t j = 0; j < b.nv.size(); ++j) {
      const MPoint2D& p = m_controls[b.first + static_cast<int>(i) * nv + static_cast<int>(j)];
      out.x += b.nu[i] * p.x * b.nv[j];
      out.z += b.nu[i] * p.y * b.nv[j];
    }
  }
  return true;
}

bool MMapping2D::ReadTagged(MFilerTagged& filer, const MString& tag, const MMapping2D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  LONG version = 0;
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  ok = m_uSpline.Read(filer, _T("USpline"), deflt.m_uSpline) && ok;
  ok = m_vSpline.Read(filer, _T("VSpline"), deflt.m_vSpline) && ok;
  ok = ReadArrayTagged(filer, _T("ControlPoints"), m_controls, MPoint2D(0.0, 0.0)) && ok;
  ok = filer.EndGroup() && ok;
  return ok && IsConsistent();
}

bool MMapping2D::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteLong(_T("Version"), GetClassVersion()) && ok;
  ok = m_uSpline.Write(filer, _T("USpline")) && ok;
  ok = m_vSpline.Write(filer, _T("VSpline")) && ok;
  ok = WriteArrayTagged(filer, _T("ControlPoints"), m_controls) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MMapping2D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_uSpline.ReadBinary(filer);
  ok = m_vSpline.ReadBinary(filer) && ok;
  ok = ReadArrayBinary(filer, m_controls) && ok;
  return ok && IsConsistent();
}

bool MMapping2D::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = m_uSpline.WriteBinary(filer) && ok;
  ok = m_vSpline.WriteBinary(filer) && ok;
  ok = WriteArrayBinary(filer, m_controls) && ok;
  return ok;
}
