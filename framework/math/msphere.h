// MSphere: a sphere given by its centre and radius, with a binary form (version byte 1, then
// the centre's x, y, z and the radius as doubles).
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/math/mpoint.h"

class MSphere {
 public:
  static constexpr MClassVersion kClassVersion{_T("MSphere"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MSphere() = default;
  MSphere(const MPoint3D& center, double radius) : m_center(center), m_radius(radius) {}

  const MPoint3D& GetCenter() const { return m_center; }
  void SetCenter(const MPoint3D& center) { m_center = center; }
  double GetRadius() const { return m_radius; }
  void SetRadius(double radius) { m_radius = radius; }

  bool operator==(const MSphere& b) const {
    return m_center == b.m_center && m_radius == b.m_radius;
  }

  // Any version other than 1 gives false with the sphere unchanged; otherwise every value is
  // attempted and the result is the AND of the reads.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MPoint3D m_center;
  double m_radius = 0.0;
};
