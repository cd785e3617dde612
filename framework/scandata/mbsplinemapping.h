// MBSplineMapping: the core of a tensor-product B-spline mapping over (u, v) with one control
// value per node (control (i, j), i along u and j along v, is element i * nV + j): its splines and
// controls, the local basis an evaluation weighs the controls with, and the tagged and binary
// records. MMapping1D (a scalar per node) and MMapping2D (a 2D point per node) stand on it.
// Also the knot and double-array helpers of the mappings.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mbspline.h"
#include "framework/math/mpoint.h"

using MPoint2DArray = MArray<MPoint2D>;

// The uniform clamped knot vector of order k for n control points: k zeros, the interior
// knots (i - k + 1) / (n - k + 1) for i = k .. n-1, k ones.
void MakeUniformKnots(int order, int count, MDoubleArray& knots);
// A spline of the given order on the uniform clamped knots for count control points.
void MakeUniformSpline(MBSpline& spline, int order, int count);

// The count under tag + "Size", then element i under tag + i; stops at the first failed write.
bool WriteDoubleArrayTagged(MFilerTagged& filer, const MString& tag, const MDoubleArray& array);
// Appends the elements present, up to the stored count (2147483647 when missing), stopping at
// the first missing one; false when a stored count was not reached.
bool ReadDoubleArrayTagged(MFilerTagged& filer, const MString& tag, MDoubleArray& array,
                           double deflt);
// A signed 32-bit count, then the doubles.
bool WriteDoubleArrayBinary(MFiler& filer, const MDoubleArray& array);
// False for a failed or negative count or a failed element; storage grows only with the
// elements the stream delivers. An exception empties the array and gives false.
bool ReadDoubleArrayBinary(MFiler& filer, MDoubleArray& array);

namespace mmapping {

// True when the two splines and a control array of controlCount elements agree: orders of at
// least 1, at least as many control points as the order in each direction, knot counts n + k,
// finite non-decreasing knots and nU * nV control elements. Evaluation relies on it.
bool IsConsistent(const MBSpline& u, const MBSpline& v, int controlCount);
// The knot span of x: the first index at or after k whose knot exceeds x, or n when none.
int FindSpan(const MBSpline& spline, double x);

// The basis values of one spline's span: on the stack up to order 16, else on the heap.
class SpanValues {
 public:
  SpanValues() = default;
  SpanValues(const SpanValues&) = delete;
  SpanValues& operator=(const SpanValues&) = delete;

  // Room for k values; raises the framework's out-of-memory error when the heap has none.
  double* Take(int k);
  std::size_t size() const { return m_size; }
  double operator[](std::size_t i) const { return m_values[i]; }

 private:
  std::array<double, 16> m_small{};
  std::vector<double> m_heap;
  double* m_values = m_small.data();
  std::size_t m_size = 0;
};

// The orders-many non-zero basis values of both directions at a point, with the index of the
// first control element they weigh.
struct LocalBasis {
  SpanValues nu, nv;
  int first = 0;
};

// The local basis at uv; false outside the knot ranges.
bool ComputeLocalBasis(const MBSpline& us, const MBSpline& vs, const MPoint2D& uv,
                       LocalBasis& basis);

// The control arrays' records: tagged under tag + "Size" and tag + i (a missing element ends
// the read), binary as a count and the elements.
bool ReadControlsTagged(MFilerTagged& filer, const MString& tag, MDoubleArray& controls);
bool ReadControlsTagged(MFilerTagged& filer, const MString& tag, MPoint2DArray& controls);
bool WriteControlsTagged(MFilerTagged& filer, const MString& tag, const MDoubleArray& controls);
bool WriteControlsTagged(MFilerTagged& filer, const MString& tag, const MPoint2DArray& controls);
bool ReadControlsBinary(MFiler& filer, MDoubleArray& controls);
bool ReadControlsBinary(MFiler& filer, MPoint2DArray& controls);
bool WriteControlsBinary(MFiler& filer, const MDoubleArray& controls);
bool WriteControlsBinary(MFiler& filer, const MPoint2DArray& controls);

}  // namespace mmapping

// Mapping is the class standing on the core (its kClassVersion names the records); Controls its
// control array.
template <class Mapping, class Controls>
class MBSplineMapping {
 public:
  static BYTE GetClassVersion() { return Mapping::kClassVersion.GetVersion(); }

  void Set(int orderU, int orderV, const MDoubleArray& knotsU, const MDoubleArray& knotsV,
           const Controls& controls) {
    m_uSpline.Set(orderU, knotsU);
    m_vSpline.Set(orderV, knotsV);
    m_controls = controls;
  }
  void Set(const MBSpline& splineU, const MBSpline& splineV, const Controls& controls) {
    m_uSpline = splineU;
    m_vSpline = splineV;
    m_controls = controls;
  }
  void SetUKnots(const MDoubleArray& knots) { m_uSpline.SetKnots(knots); }
  void SetVKnots(const MDoubleArray& knots) { m_vSpline.SetKnots(knots); }
  void SetControlPoints(const Controls& controls) { m_controls = controls; }

  const MBSpline& GetUSpline() const { return m_uSpline; }
  const MBSpline& GetVSpline() const { return m_vSpline; }
  const Controls& GetControlPoints() const { return m_controls; }
  // Splines and control count agree (see mmapping::IsConsistent).
  bool IsConsistent() const {
    return mmapping::IsConsistent(m_uSpline, m_vSpline, m_controls.GetSize());
  }

  // Tagged: a group of the tag with "Version", "USpline", "VSpline" and "ControlPoints"; a
  // missing group reads as deflt (false).
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const Mapping& deflt) {
    if (!filer.BeginGroup(tag)) {
      static_cast<Mapping&>(*this) = deflt;
      return false;
    }
    LONG version = 0;
    bool ok = filer.ReadLong(_T("Version"), &version, 0);
    ok = m_uSpline.Read(filer, _T("USpline"), deflt.GetUSpline()) && ok;
    ok = m_vSpline.Read(filer, _T("VSpline"), deflt.GetVSpline()) && ok;
    ok = mmapping::ReadControlsTagged(filer, _T("ControlPoints"), m_controls) && ok;
    ok = filer.EndGroup() && ok;
    return ok && IsConsistent();
  }
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const {
    bool ok = filer.BeginGroup(tag);
    ok = filer.WriteLong(_T("Version"), GetClassVersion()) && ok;
    ok = m_uSpline.Write(filer, _T("USpline")) && ok;
    ok = m_vSpline.Write(filer, _T("VSpline")) && ok;
    ok = mmapping::WriteControlsTagged(filer, _T("ControlPoints"), m_controls) && ok;
    ok = filer.EndGroup() && ok;
    return ok;
  }
  // Binary: version byte 1, the two splines, the control array. A record whose parts do not
  // agree is refused (false).
  bool ReadBinary(MFiler& filer) {
    if (Mapping::kClassVersion.Read(filer) != 1) return false;
    bool ok = m_uSpline.ReadBinary(filer);
    ok = m_vSpline.ReadBinary(filer) && ok;
    ok = mmapping::ReadControlsBinary(filer, m_controls) && ok;
    return ok && IsConsistent();
  }
  bool WriteBinary(MFiler& filer) const {
    bool ok = Mapping::kClassVersion.Write(filer);
    ok = m_uSpline.WriteBinary(filer) && ok;
    ok = m_vSpline.WriteBinary(filer) && ok;
    ok = mmapping::WriteControlsBinary(filer, m_controls) && ok;
    return ok;
  }

 protected:
  MBSplineMapping() = default;
  // Uniform clamped splines of the orders, countU x countV controls of the value zero.
  template <class Element>
  MBSplineMapping(int orderU, int orderV, int countU, int countV, const Element& zero) {
    MakeUniformSpline(m_uSpline, orderU, countU);
    MakeUniformSpline(m_vSpline, orderV, countV);
    m_controls.SetSize((countU > 0 ? countU : 0) * (countV > 0 ? countV : 0));
    for (int i = 0; i < m_controls.GetSize(); ++i) m_controls[i] = zero;
  }
  MBSplineMapping(const MBSplineMapping&) = default;
  MBSplineMapping& operator=(const MBSplineMapping&) = default;
  ~MBSplineMapping() = default;

  // Calls add(nu, control, nv) for every control that weighs at uv, with the basis values of
  // its two directions; false (nothing added) for an inconsistent mapping or outside the knot
  // ranges.
  template <class Add>
  bool Accumulate(const MPoint2D& uv, Add add) const {
    mmapping::LocalBasis b;
    if (!IsConsistent() || !mmapping::ComputeLocalBasis(m_uSpline, m_vSpline, uv, b)) {
      return false;
    }
    const int nv = m_vSpline.GetControlPointCount();
    for (std::size_t i = 0; i < b.nu.size(); ++i) {
      for (std::size_t j = 0; j < b.nv.size(); ++j) {
        add(b.nu[i], m_controls[b.first + static_cast<int>(i) * nv + static_cast<int>(j)],
            b.nv[j]);
      }
    }
    return true;
  }

 private:
  MBSpline m_uSpline;
  MBSpline m_vSpline;
  Controls m_controls;
};
