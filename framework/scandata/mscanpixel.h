// MScanPixel: one laser-line point in sensor image coordinates as the line extraction finds it,
// with its peak values, capture time and flag byte. A plain value record.
//
// Info flag byte: bits 0, 6 and 7 are single flags; the six low bits (0x3F) are the
// point-information bits that interpolation of scan points merges.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/math/mpoint.h"
#include "platform/types/wintypes.h"

// sign(d) x trunc(|d| + 0.5) as a signed 16-bit value, saturated at the type's limits; NaN
// gives 0.
SHORT ScanRoundToShort(double d);
// d truncated towards zero as a signed 32-bit value, saturated at the type's limits; NaN
// gives 0.
LONG ScanTruncateToLong(double d);

class MScanPixel {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanPixel"), 8};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MScanPixel() = default;
  MScanPixel(const MPoint2D& coordinate, float intensity, float quality, SHORT ealp, BYTE info)
      : m_coordinate(coordinate), m_intensity(intensity), m_quality(quality), m_ealp(ealp),
        m_info(info) {}

  const MPoint2D& GetCoordinate() const { return m_coordinate; }
  void SetCoordinate(const MPoint2D& c) { m_coordinate = c; }
  float GetIntensity() const { return m_intensity; }
  void SetIntensity(float v) { m_intensity = v; }
  float GetQuality() const { return m_quality; }
  void SetQuality(float v) { m_quality = v; }
  SHORT GetEALP() const { return m_ealp; }
  void SetEALP(SHORT v) { m_ealp = v; }
  SHORT GetReflectivity() const { return m_reflectivity; }
  void SetReflectivity(SHORT v) { m_reflectivity = v; }
  BYTE GetBackgroundLevel() const { return m_backgroundLevel; }
  void SetBackgroundLevel(BYTE v) { m_backgroundLevel = v; }
  double GetRelativeCaptureTime() const { return m_relativeCaptureTime; }
  void SetRelativeCaptureTime(double v) { m_relativeCaptureTime = v; }
  BYTE GetInfo() const { return m_info; }
  void SetInfo(BYTE v) { m_info = v; }

  void SetInfoBit0(bool on) { SetFlag(0x01, on); }
  void SetInfoBit6(bool on) { SetFlag(0x40, on); }
  void SetInfoBit7(bool on) { SetFlag(0x80, on); }
  bool IsInfoBit0() const { return (m_info & 0x01) != 0; }
  bool IsInfoBit6() const { return (m_info & 0x40) != 0; }
  bool IsInfoBit7() const { return (m_info & 0x80) != 0; }
  // Info = Info OR (value AND mask).
  void OrInfo(BYTE value, BYTE mask) { m_info = static_cast<BYTE>(m_info | (value & mask)); }

  // Version 8: Coordinate, Quality, Intensity, Info, EALP, Reflectivity, BackgroundLevel,
  // RelativeCaptureTime. Reads versions 1 to 8; what an older version lacks keeps its value.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

 private:
  void SetFlag(BYTE bit, bool on) {
    m_info = static_cast<BYTE>(on ? (m_info | bit) : (m_info & ~bit));
  }

  MPoint2D m_coordinate;
  float m_intensity = 0.0f;
  float m_quality = 0.0f;
  SHORT m_ealp = 1;
  SHORT m_reflectivity = 1;
  BYTE m_backgroundLevel = 0;
  double m_relativeCaptureTime = 0.0;
  BYTE m_info = 0;
};
