// MParametersCompensatorTemperature: the temperature drift model of a calibration map: a 4 x 4
// matrix whose rows 0 to 2 hold the drift per degree (a 3 x 3 part A and a column t) and the
// reference temperature at which the map was calibrated (at or below absolute zero: none).
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mtransformaffine.h"

// The temperature that stands for "not measured".
constexpr double kNoTemperature = -273.15;

class MParametersCompensatorTemperature {
 public:
  static constexpr MClassVersion kClassVersion{_T("MParametersCompensatorTemperature"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Every matrix element 0 except (3, 3) = 1; reference temperature -273.15.
  MParametersCompensatorTemperature();

  double operator()(int row, int column) const { return m_matrix(row, column); }
  double& operator()(int row, int column) { return m_matrix(row, column); }
  const MAffineTransform3D& GetCompensationMatrix() const { return m_matrix; }
  double GetReferenceTemperature() const { return m_referenceTemperature; }
  void SetReferenceTemperature(double t) { m_referenceTemperature = t; }
  // The first three matrix rows and the reference temperature of other; row 3 stays.
  void SetFrom(const MParametersCompensatorTemperature& other);

  // Inside the owner's group: "Version", group "CompensationMatrix", "ReferenceTemperature".
  bool ReadTagged(MFilerTagged& filer, const MString& tag,
                  const MParametersCompensatorTemperature& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  // Version byte 1, the matrix record, the reference temperature.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // The text report through the debug output.
  void Dump() const;

 private:
  MAffineTransform3D m_matrix;
  double m_referenceTemperature = kNoTemperature;
};
