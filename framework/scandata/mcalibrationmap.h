// MCalibrationMap: the calibration of one scanner channel, from a sensor pixel to a point in
// millimetres: the perspective into the laser plane, the (x, z) and line-of-sight B-spline
// corrections over the pixel box FieldOfViewUV, the temperature compensation, the reference
// transform into the scanner's frame, the field of view and the map's accuracy (Sigma, mm;
// 0 or below: unknown). The conversion itself is MCalibrationEvaluator.
#pragma once

#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mbox.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/mparameterscompensatortemperature.h"
#include "framework/scandata/mplaneprojection.h"

class MCalibrationMap {
 public:
  static constexpr BYTE kVersion = 9;
  static BYTE GetVersion() { return kVersion; }

  // Zero perspective, default mappings, identity transforms, empty fields of view, no
  // temperature compensation, Pinhole (-1, -1, -1), Sigma -1.
  MCalibrationMap();
  MCalibrationMap(const MCalibrationMap& other);
  // Every member; of the temperature matrix only its first three rows.
  MCalibrationMap& operator=(const MCalibrationMap& other);
  ~MCalibrationMap() = default;

  void SetPerspective(const MPerspective& p) { m_perspective = p; }
  void SetYMapping(const MMapping1D& m) { m_yMapping = m; }
  void SetXZMapping(const MMapping2D& m) { m_xzMapping = m; }
  void SetRefSystem(const MTransform3D& t) { m_refSystem = t; }
  void SetLaser2Scanner(const MTransform3D& t) { m_laser2Scanner = t; }
  void SetFieldOfView(const MFieldOfView& f) { m_fieldOfView = f; }
  // The first three matrix rows and the reference temperature.
  void SetTemperature(const MParametersCompensatorTemperature& t) { m_temperature.SetFrom(t); }
  void SetPinhole(const MPoint3D& p) { m_pinhole = p; }
  void SetFieldOfViewUV(double minU, double minV, double maxU, double maxV);
  void SetFieldOfViewUV(const MBoundingBox2D& box) { m_fieldOfViewUV = box; }
  void SetSigma(double sigma) { m_sigma = sigma; }

  const MPerspective& GetPerspective() const { return m_perspective; }
  const MMapping1D& GetYMapping() const { return m_yMapping; }
  const MMapping2D& GetXZMapping() const { return m_xzMapping; }
  const MTransform3D& GetRefSystem() const { return m_refSystem; }
  const MTransform3D& GetLaser2Scanner() const { return m_laser2Scanner; }
  const MFieldOfView& GetFieldOfView() const { return m_fieldOfView; }
  const MParametersCompensatorTemperature& GetTemperature() const { return m_temperature; }
  const MPoint3D& GetPinhole() const { return m_pinhole; }
  const MBoundingBox2D& GetFieldOfViewUV() const { return m_fieldOfViewUV; }
  double GetSigma() const { return m_sigma; }

  // Every control point of XZMapping has a squared length of at most 1e-10.
  bool IsXZMappingZero() const;

  // Version byte (1 to 9 read, 9 written), then Sigma, Perspective, FieldOfViewUV, YMapping,
  // XZMapping, RefSystem, Laser2Scanner, FieldOfView, Temperature, Pinhole. Every member is
  // read; the result is the AND.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // A group of the tag with the members under their names (no version).
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MCalibrationMap& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  void Print() const;

 private:
  MPerspective m_perspective;
  MMapping1D m_yMapping;
  MMapping2D m_xzMapping;
  MTransform3D m_refSystem;
  MTransform3D m_laser2Scanner;
  MFieldOfView m_fieldOfView;
  MParametersCompensatorTemperature m_temperature;
  MPoint3D m_pinhole{-1.0, -1.0, -1.0};
  MBoundingBox2D m_fieldOfViewUV;
  double m_sigma = -1.0;
};
