// MBSpline: the B-spline basis of one parameter direction: order k (degree + 1), knots
// t[0] ... t[n+k-1] and the derived control-point count n. Finds knot spans, evaluates the k
// non-zero basis functions and their derivatives (Cox-de Boor), classifies and persists the
// knot vector. The control points belong to the owner (the calibration maps).
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"

namespace mbspline {

// The work buffers of one evaluation: a k x k table, left and right differences (k each) and
// two rows of derivative coefficients (2k).
struct Buffers {
  double* table;
  double* left;
  double* right;
  double* rows;
};

// The evaluations behind MBSpline and MEvaluatorBSpline, over caller-owned buffers.
void ComputeBasisFunctions(const MDoubleArray& knots, int k, double* values, double u,
                           int span, int level, const Buffers& b);
void ComputeDerivatives(const MDoubleArray& knots, int k, double* values, double u, int span,
                        int count, const Buffers& b);

}  // namespace mbspline

class MBSpline {
 public:
  static constexpr MClassVersion kClassVersion{_T("MBSpline"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Property -1, order 0, no knots.
  MBSpline() = default;
  MBSpline(int order, const MDoubleArray& knots) { Set(order, knots); }

  // Order and knots; the count becomes the knot count minus the order, Property the knot
  // vector's type.
  void Set(int order, const MDoubleArray& knots);
  // New knots for the present order.
  void SetKnots(const MDoubleArray& knots);
  // The order alone: count and Property become -1 until knots are set.
  void SetOrder(int order);
  void SetProperty(LONG property) { m_property = property; }

  LONG GetProperty() const { return m_property; }
  int GetOrder() const { return m_order; }
  int GetControlPointCount() const { return m_count; }
  int GetKnotCount() const { return m_knots.GetSize(); }
  double GetKnot(int i) const { return m_knots[i]; }
  const MDoubleArray& GetKnots() const { return m_knots; }
  // First knot <= x <= last knot.
  bool IsInRange(double x) const;

  // The index of the first knot greater than u (k <= i <= n), or -1 (always for n < k).
  int FindSpan(double u) const;
  int GetFirstBasisIndex(double u) const { return FindSpan(u) - m_order; }
  // 0 clamped to [0, 1], 1 periodic with period 1, -1 other.
  int GetKnotVectorType() const;
  bool IsEqual(const MBSpline& other, double tolerance) const;
  // Maps [t[k-1], t[n]] onto [0, 1].
  void NormalizeKnots();
  // t[m] becomes 1 - t[N-1-m].
  void ReverseKnots();
  // n values measured from the first one.
  void GetGrevilleAbscissae(MDoubleArray& out) const;

  // values[0..k-1] the k values of order k at u in the span; level >= 1 adds the k - 1 values
  // of order k - 1 at values[k..], level 2 the k - 2 values of order k - 2 at values[2k..].
  void ComputeBasisFunctions(double* values, double u, int span, int level) const;
  // values[d*k + j]: derivative d (0 ... count) of local function j.
  void ComputeDerivatives(double* values, double u, int span, int count) const;

  double BasisValue(int index, double u) const;
  void BasisValueAndDerivative(int index, double u, double& value, double& first) const;
  void BasisValueAndDerivatives(int index, double u, double& value, double& first,
                                double& second) const;
  // Arrays sized n: N[0] ... N[n-1] at u (and derivatives).
  void AllBasis(double u, MDoubleArray& values) const;
  void AllBasisWithDerivative(double u, MDoubleArray& values, MDoubleArray& first) const;
  void AllBasisWithDerivatives(double u, MDoubleArray& values, MDoubleArray& first,
                               MDoubleArray& second) const;
  // values sized k: N[i-k] ... N[i-1]; firstIndex = i - k. Without a span (i = -1) all
  // values are 0.
  void NonZeroBasis(double u, int& firstIndex, MDoubleArray& values) const;

  // Binary: version 1, Property, Order, ControlPointCount, the knot count and knots. A header
  // with a negative count, an order outside 1..100 or above the count, or a knot count other
  // than count + order is refused (false) without reading further and without changing the
  // spline.
  bool ReadBinary(MFiler& filer);
  // Both writers write the spline as it stands and answer false for one their reader refuses.
  bool WriteBinary(MFiler& filer) const;
  // Tagged: "Version", "Property", "Order", "KnotSize" and "Knot0" ...; the count becomes the
  // number of knots read minus the order. A document with an order outside 1..100 or fewer
  // control points than its order (fewer than twice as many knots) leaves the spline
  // unchanged and gives false.
  bool ReadImpTagged(MFilerTagged& filer, const MBSpline& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MBSpline& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

 private:
  // Derivatives 0 ... count of the local functions at u into a new array; span -1 when none.
  int Derivatives(double u, int count, MDoubleArray& ders) const;
  bool IsConsistent() const;
  // What both readers accept: 1 <= k <= 100, k <= n, n + k knots.
  bool IsReadable() const;

  LONG m_property = -1;
  int m_order = 0;
  int m_count = 0;
  MDoubleArray m_knots;
};
