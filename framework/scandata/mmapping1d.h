// MMapping1D: a tensor-product B-spline surface over (u, v) with one scalar per node, the
// line-of-sight correction of a calibration map. Value (i, j) is element i * nV + j.
#pragma once

#include "framework/scandata/mmapping2d.h"

class MMapping1D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MMapping1D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Order 3, 3 x 3 zero values on the knots 0, 0, 0, 1, 1, 1.
  MMapping1D();
  // Order 3, (spansU + 2) x (spansV + 2) zero values.
  MMapping1D(int spansU, int spansV);
  MMapping1D(int orderU, int orderV, int countU, int countV);
  MMapping1D(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
             const MDoubleArray& controls);
  MMapping1D(const MMapping1D&) = default;
  MMapping1D& operator=(const MMapping1D&) = default;
  virtual ~MMapping1D() = default;

  void Set(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
           const MDoubleArray& controls);
  void Set(const MBSpline& splineU, const MBSpline& splineV, const MDoubleArray& controls);
  void SetUKnots(const MDoubleArray& knots) { m_uSpline.SetKnots(knots); }
  void SetVKnots(const MDoubleArray& knots) { m_vSpline.SetKnots(knots); }
  void SetControlPoints(const MDoubleArray& controls) { m_controls = controls; }

  const MBSpline& GetUSpline() const { return m_uSpline; }
  const MBSpline& GetVSpline() const { return m_vSpline; }
  const MDoubleArray& GetControlPoints() const { return m_controls; }
  bool IsConsistent() const;

  // The value at (u, v); false with out = 0 outside the knot ranges or for an inconsistent
  // mapping.
  bool Evaluate(const MPoint2D& uv, double& out) const;

  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MMapping1D& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MBSpline m_uSpline;
  MBSpline m_vSpline;
  MDoubleArray m_controls;
};
