// MEvaluatorMapping2D and MEvaluatorMapping1D evaluate a bound mapping over the unit square
// with buffers allocated once at Attach, so that evaluation allocates nothing. The mapping
// is not owned; attach again after its orders or counts change.
#pragma once

#include <vector>

#include "framework/math/mevaluatorbspline.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"

namespace mmapping {

// The basis of one spline direction in preallocated buffers.
class BasisEvaluator {
 public:
  // Sizes the buffers for the spline's order (allocation failure: MErrorOutOfMemory).
  void Attach(const MBSpline& spline);
  // The order-many values at x into Values(); returns the span.
  int Compute(const MBSpline& spline, double x);
  const double* Values() const { return m_values.data(); }
  int GetOrder() const { return m_order; }

 private:
  int m_order = 0;
  MBSplineWorkspace m_workspace;
  std::vector<double> m_values;
};

}  // namespace mmapping

class MEvaluatorMapping2D {
 public:
  MEvaluatorMapping2D() = default;
  explicit MEvaluatorMapping2D(const MMapping2D& mapping) { Attach(mapping); }
  MEvaluatorMapping2D(const MEvaluatorMapping2D&) = delete;
  MEvaluatorMapping2D& operator=(const MEvaluatorMapping2D&) = delete;
  virtual ~MEvaluatorMapping2D() = default;

  void Attach(const MMapping2D& mapping);
  // out = (x, 0, z) at (s, t); false with out = 0 outside [0, 1] x [0, 1] (NaN included),
  // when unbound, or when the mapping is inconsistent or changed shape since Attach.
  bool Evaluate(const MPoint2D& st, MPoint3D& out);

 private:
  const MMapping2D* m_mapping = nullptr;
  bool m_usable = false;
  mmapping::BasisEvaluator m_u;
  mmapping::BasisEvaluator m_v;
};

class MEvaluatorMapping1D {
 public:
  MEvaluatorMapping1D() = default;
  explicit MEvaluatorMapping1D(const MMapping1D& mapping) { Attach(mapping); }
  MEvaluatorMapping1D(const MEvaluatorMapping1D&) = delete;
  MEvaluatorMapping1D& operator=(const MEvaluatorMapping1D&) = delete;
  virtual ~MEvaluatorMapping1D() = default;

  void Attach(const MMapping1D& mapping);
  // The value at (s, t); false with out = 0 as for MEvaluatorMapping2D.
  bool Evaluate(const MPoint2D& st, double& out);

 private:
  const MMapping1D* m_mapping = nullptr;
  bool m_usable = false;
  mmapping::BasisEvaluator m_u;
  mmapping::BasisEvaluator m_v;
};
