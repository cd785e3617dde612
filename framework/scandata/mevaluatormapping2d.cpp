/*
 * Evaluates tensor-product B-spline mappings at a point of the unit square. Attach sizes one basis
 * buffer per direction and records whether the mapping is consistent; Evaluate then checks the
 * point and the shape, computes the basis values in u and v, and sums the control points they
 * weight. Evaluate overwrites these buffers, so one evaluator must not be used by two threads at
 * once.
 */
#include "framework/scandata/mevaluatormapping2d.h"

#include <new>

#include "framework/core/mexception.h"

namespace mmapping {

void BasisEvaluator::Attach(const MBSpline& spline) {
  m_order = spline.GetOrder() > 0 ? spline.GetOrder() : 0;
  m_workspace.Allocate(m_order);
  try {
    m_values.assign(static_cast<std::size_t>(m_order), 0.0);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

// Works with the order stored at Attach, so SameShape must have passed before the span and that
// order can be used together.
int BasisEvaluator::Compute(const MBSpline& spline, double x) {
  const int span = FindSpan(spline, x);
  mbspline::ComputeBasisFunctions(spline.GetKnots(), m_order, m_values.data(), x, span, 0,
                                  m_workspace.GetBuffers());
  return span;
}

namespace {

bool InUnitSquare(const MPoint2D& st) {
  // Written as conditions that must hold, so a NaN coordinate fails its comparisons and is
  // rejected.
  return st.x >= 0.0 && st.x <= 1.0 && st.y >= 0.0 && st.y <= 1.0;
}

// The shape the evaluator was attached for still holds.
bool SameShape(const MBSpline& u, const MBSpline& v, int controls, const BasisEvaluator& bu,
               const BasisEvaluator& bv) {
  // The count product is formed in long long because two large int counts could overflow before
  // the comparison.
  return u.GetOrder() == bu.GetOrder() && v.GetOrder() == bv.GetOrder() &&
         u.GetKnotCount() == u.GetOrder() + u.GetControlPointCount() &&
         v.GetKnotCount() == v.GetOrder() + v.GetControlPointCount() &&
         static_cast<long long>(u.GetControlPointCount()) * v.GetControlPointCount() == controls;
}

}  // namespace

}  // namespace mmapping

void MEvaluatorMapping2D::Attach(const MMapping2D& mapping) {
  m_mapping = &mapping;
  // Cleared first so that an exception while the buffers are sized leaves the evaluator refusing
  // to evaluate.
  m_usable = false;
  m_u.Attach(mapping.GetUSpline());
  m_v.Attach(mapping.GetVSpline());
  m_usable = mapping.IsConsistent();
}

bool MEvaluatorMapping2D::Evaluate(const MPoint2D& st, MPoint3D& out) {
  out = MPoint3D(0.0, 0.0, 0.0);
  if (!m_usable || !mmapping::InUnitSquare(st)) return false;
  const MBSpline& us = m_mapping->GetUSpline();
  const MBSpline& vs = m_mapping->GetVSpline();
  const MPoint2DArray& controls = m_mapping->GetControlPoints();
  if (!mmapping::SameShape(us, vs, controls.GetSize(), m_u, m_v)) return false;
  const int su = m_u.Compute(us, st.x), sv = m_v.Compute(vs, st.y);
  const int ku = m_u.GetOrder(), kv = m_v.GetOrder(), nv = vs.GetControlPointCount();
  const double* nu = m_u.Values();
  const double* nvv = m_v.Values();
  // Control points lie row by row with v running fastest, and a span minus its order is the first
  // index in that direction. With orders 4, nv = 5, su = 5 and sv = 4, first is 5 and the rows
  // start at 5, 10, 15 and 20.
  const int first = (su - ku) * nv + (sv - kv);
  double x = 0.0, z = 0.0;
  for (int i = 0; i < ku; ++i) {
    double rx = 0.0, rz = 0.0;
    const int row = first + i * nv;
    for (int j = 0; j < kv; ++j) {
      const MPoint2D& p = controls[row + j];
      rx += p.x * nvv[j];
      rz += p.y * nvv[j];
    }
    x += nu[i] * rx;
    z += nu[i] * rz;
  }
  out.x = x;
  // The control point's y becomes z; out.y keeps the 0 set at the start.
  out.z = z;
  return true;
}

void MEvaluatorMapping1D::Attach(const MMapping1D& mapping) {
  m_mapping = &mapping;
  m_usable = false;
  m_u.Attach(mapping.GetUSpline());
  m_v.Attach(mapping.GetVSpline());
  m_usable = mapping.IsConsistent();
}

bool MEvaluatorMapping1D::Evaluate(const MPoint2D& st, double& out) {
  out = 0.0;
  if (!m_usable || !mmapping::InUnitSquare(st)) return false;
  const MBSpline& us = m_mapping->GetUSpline();
  const MBSpline& vs = m_mapping->GetVSpline();
  const MDoubleArray& controls = m_mapping->GetControlPoints();
  if (!mmapping::SameShape(us, vs, controls.GetSize(), m_u, m_v)) return false;
  const int su = m_u.Compute(us, st.x), sv = m_v.Compute(vs, st.y);
  const int ku = m_u.GetOrder(), kv = m_v.GetOrder(), nv = vs.GetControlPointCount();
  const double* nu = m_u.Values();
  const double* nvv = m_v.Values();
  const int first = (su - ku) * nv + (sv - kv);
  double sum = 0.0;
  for (int i = 0; i < ku; ++i) {
    double row = 0.0;
    for (int j = 0; j < kv; ++j) row += controls[first + i * nv + j] * nvv[j];
    // With order 2, nu = {0.25, 0.75}, nvv = {0.5, 0.5} and control rows {0, 2} and {4, 6}, the
    // row sums are 1 and 5 and the result is 4.
    sum += nu[i] * row;
  }
  out = sum;
  return true;
}
