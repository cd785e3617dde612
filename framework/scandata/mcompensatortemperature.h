// MCompensatorTemperature applies a temperature drift model to points: p measured at T becomes
// p + (T - Tref) (A p + t). A temperature or reference at or below absolute zero means that no
// compensation is made, in both directions.
#pragma once

#include "framework/math/mpoint.h"
#include "framework/scandata/mparameterscompensatortemperature.h"

class MCompensatorTemperature {
 public:
  MCompensatorTemperature() = default;
  MCompensatorTemperature(const MCompensatorTemperature&) = default;
  MCompensatorTemperature& operator=(const MCompensatorTemperature&) = default;
  virtual ~MCompensatorTemperature() = default;

  // Copies the matrix and the reference temperature.
  void SetParameters(const MParametersCompensatorTemperature& parameters);
  const MParametersCompensatorTemperature& GetParameters() const { return m_parameters; }

  // The compensated point: dst, or src itself (dst untouched) when there is nothing to apply.
  const MPoint3D& Compensate(const MPoint3D& src, MPoint3D& dst, double temperature) const;
  void Compensate(MPoint3D& point, double temperature) const;
  // The inverse for a point (x, 0, z) of the laser plane; out = p when there is nothing to
  // undo or the system is singular (|determinant| < 1e-6).
  void Uncompensate(const MPoint3D& p, MPoint3D& out, double temperature) const;

 private:
  // False when either temperature lies at or below absolute zero.
  bool Applies(double temperature) const;

  MParametersCompensatorTemperature m_parameters;
};
