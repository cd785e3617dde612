/*
 * Builds clamped uniform knots, checks that splines and controls fit together, finds the basis
 * values that weigh at a point, and moves double and control arrays to and from filers.
 * MBSplineMapping checks IsConsistent before it calls ComputeLocalBasis, whose index arithmetic
 * relies on it. The overloaded control functions let that one template serve scalar and point
 * controls.
 */
#include "framework/scandata/mbsplinemapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/mexception.h"
#include "framework/math/marrayfiler.h"

// Order 3 and count 5 give 0, 0, 0, 1/3, 2/3, 1, 1, 1. With fewer control points than the order,
// the last loop overwrites some zeros: order 3 and count 2 give 0, 0, 1, 1, 1.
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
  // A negative stored count skips the loop and fails here, as the size 0 differs from it.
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
    // Tested before the ordering, since a comparison with NaN is false and would let it pass.
    if (!std::isfinite(s.GetKnot(i))) return false;
    if (i > 0 && s.GetKnot(i) < s.GetKnot(i - 1)) return false;
  }
  return true;
}

}  // namespace

bool IsConsistent(const MBSpline& u, const MBSpline& v, int controlCount) {
  if (!IsSplineUsable(u) || !IsSplineUsable(v)) return false;
  // Multiplied in 64 bits, because 65536 by 65536 control points would overflow an int.
  return std::int64_t{u.GetControlPointCount()} * v.GetControlPointCount() == controlCount;
}

// On knots 0, 0, 0, 1/3, 2/3, 1, 1, 1 with order 3, x = 0.5 gives 4. x = 1 stops at n = 5, so the
// right end still uses the last span.
int FindSpan(const MBSpline& spline, double x) {
  const MDoubleArray& t = spline.GetKnots();
  int s = spline.GetOrder();
  const int n = spline.GetControlPointCount();
  while (s < n && t[s] <= x) ++s;
  return s;
}

double* SpanValues::Take(int k) {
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

bool ComputeLocalBasis(const MBSpline& us, const MBSpline& vs, const MPoint2D& uv,
                       LocalBasis& basis) {
  if (!us.IsInRange(uv.x) || !vs.IsInRange(uv.y)) return false;
  const int ku = us.GetOrder(), kv = vs.GetOrder();
  const int su = FindSpan(us, uv.x), sv = FindSpan(vs, uv.y);
  us.ComputeBasisFunctions(basis.nu.Take(ku), uv.x, su, 0);
  vs.ComputeBasisFunctions(basis.nv.Take(kv), uv.y, sv, 0);
  // Span s weighs controls s - k to s - 1. With both orders 3, su = 4, sv = 3 and five controls
  // along v, first is 1 * 5 + 0 = 5.
  basis.first = (su - ku) * vs.GetControlPointCount() + (sv - kv);
  return true;
}

bool ReadControlsTagged(MFilerTagged& filer, const MString& tag, MDoubleArray& controls) {
  return ReadDoubleArrayTagged(filer, tag, controls, 0.0);
}

bool ReadControlsTagged(MFilerTagged& filer, const MString& tag, MPoint2DArray& controls) {
  return ReadArrayTagged(filer, tag, controls, MPoint2D(0.0, 0.0));
}

bool WriteControlsTagged(MFilerTagged& filer, const MString& tag, const MDoubleArray& controls) {
  return WriteArrayTagged(filer, tag, controls);
}

bool WriteControlsTagged(MFilerTagged& filer, const MString& tag, const MPoint2DArray& controls) {
  return WriteArrayTagged(filer, tag, controls);
}

bool ReadControlsBinary(MFiler& filer, MDoubleArray& controls) {
  return ReadArrayBinary(filer, controls);
}

// The count is not compared with the splines here; the mapping's ReadBinary does that afterwards
// through IsConsistent.
bool ReadControlsBinary(MFiler& filer, MPoint2DArray& controls) {
  return ReadArrayBinary(filer, controls);
}

bool WriteControlsBinary(MFiler& filer, const MDoubleArray& controls) {
  return WriteArrayBinary(filer, controls);
}

bool WriteControlsBinary(MFiler& filer, const MPoint2DArray& controls) {
  return WriteArrayBinary(filer, controls);
}

}  // namespace mmapping
