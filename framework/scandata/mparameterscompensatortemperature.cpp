/*
 * Keeps the drift matrix and its reference temperature, and moves them to and from tagged groups
 * and versioned binary records. Both forms carry the matrix before the temperature, and a failed
 * step makes the result false without skipping the later ones. Dump prints the same values as
 * text.
 */
#include "framework/scandata/mparameterscompensatortemperature.h"

#include "framework/math/debugprintf.h"

MParametersCompensatorTemperature::MParametersCompensatorTemperature() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_matrix(r, c) = 0.0;
  // Zeros in rows 0 to 2 mean no drift; the 1 completes the usual last row 0, 0, 0, 1 of an affine
  // matrix.
  m_matrix(3, 3) = 1.0;
}

void MParametersCompensatorTemperature::SetFrom(const MParametersCompensatorTemperature& other) {
  m_matrix.SetUpper(other.m_matrix);
  m_referenceTemperature = other.m_referenceTemperature;
}

bool MParametersCompensatorTemperature::ReadTagged(
    MFilerTagged& filer, const MString& tag, const MParametersCompensatorTemperature& deflt) {
  if (!filer.BeginGroup(tag)) {
    // SetFrom is used instead of an assignment, so row 3 keeps what it held.
    SetFrom(deflt);
    return false;
  }
  LONG version = 0;
  // The result of this read does not count towards ok, and the value does not change how the group
  // is read.
  filer.ReadLong(_T("Version"), &version, 1);
  bool ok = m_matrix.Read(filer, _T("CompensationMatrix"), deflt.m_matrix);
  // The read stands to the left of && so that it runs even if the matrix failed.
  ok = filer.ReadDouble(_T("ReferenceTemperature"), &m_referenceTemperature,
                        deflt.m_referenceTemperature) &&
       ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MParametersCompensatorTemperature::WriteTagged(MFilerTagged& filer,
                                                    const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteLong(_T("Version"), GetClassVersion()) && ok;
  ok = m_matrix.Write(filer, _T("CompensationMatrix")) && ok;
  ok = filer.WriteDouble(_T("ReferenceTemperature"), m_referenceTemperature) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MParametersCompensatorTemperature::ReadBinary(MFiler& filer) {
  // An unknown version is refused before the matrix or the temperature is touched.
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_matrix.ReadBinary(filer);
  ok = filer.ReadDouble(&m_referenceTemperature) && ok;
  return ok;
}

bool MParametersCompensatorTemperature::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = m_matrix.WriteBinary(filer) && ok;
  ok = filer.WriteDouble(m_referenceTemperature) && ok;
  return ok;
}

// Prints the matrix one row per line, then a blank line and the reference temperature, with five
// decimals.
void MParametersCompensatorTemperature::Dump() const {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) DebugPrintf(_T("%.5f "), m_matrix(r, c));
    DebugPrintf(_T("\n"));
  }
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Temperature Compensation Reference Temperature: %.5f\n"), m_referenceTemperature);
}
