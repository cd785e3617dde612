/*
 * Evaluates B-spline basis functions and derivatives through the shared mbspline routines, using
 * one block of work memory cut into four buffers. Before an evaluation, the order the workspace
 * was sized for is compared with the spline's present order, and a difference brings new buffers.
 * The caller supplies the knot span, except in NonZeroBasis, which finds it itself.
 */
#include "framework/math/mevaluatorbspline.h"

#include <new>

void MBSplineWorkspace::Allocate(int order) {
  if (order <= 0) return;
  const std::size_t k = static_cast<std::size_t>(order);
  std::vector<double> storage;
  try {
    // For k = 4 this gives 32 doubles: table at 0, left at 16, right at 20 and rows at 24 with 8
    // places.
    storage.resize(k * k + 4 * k);
  } catch (const std::bad_alloc&) {
    MArrayOutOfMemory();
  }
  // Storage, order and pointers change together and only after the allocation succeeded, so a
  // failure leaves the previous buffers usable.
  m_storage.swap(storage);
  m_order = order;
  double* p = m_storage.data();
  m_buffers = {p, p + k * k, p + k * k + k, p + k * k + 2 * k};
}

MEvaluatorBSpline::MEvaluatorBSpline(const MBSpline& spline) : m_spline(spline) {
  m_work.Allocate(spline.GetOrder());
}

const mbspline::Buffers& MEvaluatorBSpline::Buffers() {
  if (m_work.m_order != m_spline.GetOrder()) m_work.Allocate(m_spline.GetOrder());
  return m_work.m_buffers;
}

void MEvaluatorBSpline::ComputeBasisFunctions(double* values, double u, int span, int level) {
  mbspline::ComputeBasisFunctions(m_spline.GetKnots(), m_spline.GetOrder(), values, u, span,
                                  level, Buffers());
}

void MEvaluatorBSpline::ComputeDerivatives(double* values, double u, int span, int count) {
  mbspline::ComputeDerivatives(m_spline.GetKnots(), m_spline.GetOrder(), values, u, span, count,
                               Buffers());
}

void MEvaluatorBSpline::ComputeBasisFunctions(double* values, double u, int span, int level,
                                              MBSplineWorkspace& workspace) const {
  if (workspace.m_order != m_spline.GetOrder()) workspace.Allocate(m_spline.GetOrder());
  mbspline::ComputeBasisFunctions(m_spline.GetKnots(), m_spline.GetOrder(), values, u, span,
                                  level, workspace.m_buffers);
}

void MEvaluatorBSpline::NonZeroBasis(double u, int& firstIndex, MDoubleArray& values) {
  const int k = m_spline.GetOrder() < 0 ? 0 : m_spline.GetOrder();
  values.SetSize(k);
  const int span = m_spline.FindSpan(u);
  if (span < 0) {
    firstIndex = -1;
    for (int j = 0; j < k; ++j) values[j] = 0.0;
    return;
  }
  // With k = 4 and span 6 the values belong to N[2] ... N[5].
  firstIndex = span - k;
  ComputeBasisFunctions(&values[0], u, span, 0);
}

void MEvaluatorBSpline::CopyTo(MBSplineWorkspace& workspace) const {
  if (workspace.m_order != m_spline.GetOrder()) workspace.Allocate(m_spline.GetOrder());
  // Assigning the vector copies contents, not pointers, so these are set again below from the
  // workspace's own data.
  if (m_work.m_order == workspace.m_order) workspace.m_storage = m_work.m_storage;
  const std::size_t k = static_cast<std::size_t>(workspace.m_order);
  double* p = workspace.m_storage.data();
  if (p != nullptr) workspace.m_buffers = {p, p + k * k, p + k * k + k, p + k * k + 2 * k};
}
