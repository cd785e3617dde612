/*
 * Stores and reloads a sphere; both methods must keep the same order of values.
 */
#include "framework/math/msphere.h"

bool MSphere::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadDouble(&m_center.x);
  ok = filer.ReadDouble(&m_center.y) && ok;
  ok = filer.ReadDouble(&m_center.z) && ok;
  ok = filer.ReadDouble(&m_radius) && ok;
  return ok;
}

bool MSphere::WriteBinary(MFiler& filer) const {
  // A failed version write does not stop the values here, but it still makes the result false.
  bool ok = kClassVersion.Write(filer);
  ok = filer.WriteDouble(m_center.x) && ok;
  ok = filer.WriteDouble(m_center.y) && ok;
  ok = filer.WriteDouble(m_center.z) && ok;
  ok = filer.WriteDouble(m_radius) && ok;
  return ok;
}
