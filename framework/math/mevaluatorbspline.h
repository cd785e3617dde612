// MEvaluatorBSpline evaluates the basis of one MBSpline in work buffers allocated once for the
// spline's order, so that repeated evaluation allocates nothing; MBSplineWorkspace is a
// detachable set of such buffers.
#pragma once

#include <vector>

#include "framework/math/mbspline.h"

class MBSplineWorkspace {
 public:
  MBSplineWorkspace() = default;
  // Zero does nothing; otherwise new buffers of k^2, k, k and 2k doubles.
  void Allocate(int order);
  int GetOrder() const { return m_order; }
  const mbspline::Buffers& GetBuffers() const { return m_buffers; }

 private:
  friend class MEvaluatorBSpline;
  int m_order = 0;
  std::vector<double> m_storage;
  mbspline::Buffers m_buffers{};
};

class MEvaluatorBSpline {
 public:
  // The spline must outlive the evaluator; buffers are sized for its present order.
  explicit MEvaluatorBSpline(const MBSpline& spline);
  virtual ~MEvaluatorBSpline() = default;
  MEvaluatorBSpline(const MEvaluatorBSpline&) = delete;
  MEvaluatorBSpline& operator=(const MEvaluatorBSpline&) = delete;

  const MBSpline& GetSpline() const { return m_spline; }

  // As MBSpline::ComputeBasisFunctions, in the evaluator's buffers.
  void ComputeBasisFunctions(double* values, double u, int span, int level);
  // values must hold (count + 1) * k entries.
  void ComputeDerivatives(double* values, double u, int span, int count);
  // In the buffers of an external workspace (sized for the spline's order when it is not).
  void ComputeBasisFunctions(double* values, double u, int span, int level,
                             MBSplineWorkspace& workspace) const;
  // values sized k: N[i-k] ... N[i-1]; firstIndex i - k, or -1 with zeros without a span.
  void NonZeroBasis(double u, int& firstIndex, MDoubleArray& values);
  // Sizes the workspace for the spline's order and copies the buffers into it.
  void CopyTo(MBSplineWorkspace& workspace) const;

 private:
  // Buffers of the spline's present order (re-sized only when the order changed).
  const mbspline::Buffers& Buffers();

  const MBSpline& m_spline;
  MBSplineWorkspace m_work;
};
