#include "framework/scandata/mmapping1d.h"

#include <algorithm>
#include <vector>

#include "framework/core/mexception.h"

namespace {

// The orders-many non-zero basis values of one direction at x into values.
void Basis(const MBSpline& s, double x, std::vector<double>& values, int& span) {
  span = mmapping::FindSpan(s, x);
  try {
    values.resize(static_cast<std::size_t>(s.GetOrder()));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  s.ComputeBasisFunctions(values.data(), x, span, 0);
}

}  // namespace

MMapping1D::MMapping1D() : MMapping1D(3, 3, 3, 3) {}

MMapping1D::MMapping1D(int spansU, int spansV) : MMapping1D(3, 3, spansU + 2, spansV + 2) {}

MMapping1D::MMapping1D(int orderU, int orderV, int countU, int countV) {
  MakeUniformSpline(m_uSpline, orderU, countU);
  MakeUniformSpline(m_vSpline, orderV, countV);
  m_controls.SetSize(std::max(countU, 0) * std::max(countV, 0));
  for (int i = 0; i < m_controls.GetSize(); ++i) m_controls[i] = 0.0;
}

MMapping1D::MMapping1D(int orderU, int orderV, const MDoubleArray& knotsU,
                       const MDoubleArray& knotsV, const MDoubleArray& controls) {
  Set(orderU, orderV, knotsU, knotsV, controls);
}

void MMapping1D::Set(int orderU, int orderV, const MDoubleArray& knotsU,
                     const MDoubleArray& knotsV, const MDoubleArray& controls) {
  m_uSpline.Set(orderU, knotsU);
  m_vSpline.Set(orderV, knotsV);
  m_controls = controls;
}

void MMapping1D::Set(const MBSpline& splineU, const MBSpline& splineV,
                     const MDoubleArray& controls) {
  m_uSpline = splineU;
  m_vSpline = splineV;
  m_controls = controls;
}

bool MMapping1D::IsConsistent() const {
  return mmapping::IsConsistent(m_uSpline, m_vSpline, m_controls.GetSize());
}

bool MMapping1D::Evaluate(const MPoint2D& uv, double& out) const {
  out = 0.0;
  if (!IsConsistent() || !m_uSpline.IsInRange(uv.x) || !m_vSpline.IsInRange(uv.y)) return false;
  std::vector<double> nu, nv;
  int su = 0, sv = 0;
  Basis(m_uSpline, uv.x, nu, su);
  Basis(m_vSpline, uv.y, nv, sv);
  const int nV = m_vSpline.GetControlPointCount();
  const int first = (su - m_uSpline.GetOrder()) * nV + (sv - m_vSpline.GetOrder());
  double sum = 0.0;
  for (std::size_t i = 0; i < nu.size(); ++i)
    for (std::size_t j = 0; j < nv.size(); ++j)
      sum += nu[i] * m_controls[first + static_cast<int>(i) * nV + static_cast<int>(j)] * nv[j];
  out = sum;
  return true;
}

bool MMapping1D::ReadTagged(MFilerTagged& filer, const MString& tag, const MMapping1D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  LONG version = 0;
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  ok = m_uSpline.Read(filer, _T("USpline"), deflt.m_uSpline) && ok;
  ok = m_vSpline.Read(filer, _T("VSpline"), deflt.m_vSpline) && ok;
  ok = ReadDoubleArrayTagged(filer, _T("ControlPoints"), m_controls, 0.0) && ok;
  ok = filer.EndGroup() && ok;
  return ok && IsConsistent();
}

bool MMapping1D::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteLong(_T("Version"), GetClassVersion()) && ok;
  ok = m_uSpline.Write(filer, _T("USpline")) && ok;
  ok = m_vSpline.Write(filer, _T("VSpline")) && ok;
  ok = WriteDoubleArrayTagged(filer, _T("ControlPoints"), m_controls) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MMapping1D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_uSpline.ReadBinary(filer);
  ok = m_vSpline.ReadBinary(filer) && ok;
  ok = ReadDoubleArrayBinary(filer, m_controls) && ok;
  return ok && IsConsistent();
}

bool MMapping1D::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = m_uSpline.WriteBinary(filer) && ok;
  ok = m_vSpline.WriteBinary(filer) && ok;
  ok = WriteDoubleArrayBinary(filer, m_controls) && ok;
  return ok;
}
