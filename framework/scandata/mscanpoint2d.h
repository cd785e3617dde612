// MScanPoint2D: one point of a scan stripe in the laser plane (x, 0, z), or (u, 0, v) in pixel
// units while the stripe still holds pixel points, with the peak values, capture time and flag
// byte of MScanPixel. A plain value record; 47 bytes in its binary form.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mscanpixel.h"
#include "platform/types/wintypes.h"

class MScanPoint2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanPoint2D"), 8};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }
  // Bytes of the binary form.
  static constexpr int kBinarySize = 47;

  MScanPoint2D() = default;
  MScanPoint2D(const MPoint3D& coordinate, float intensity, float quality, SHORT ealp, BYTE info,
               double relativeCaptureTime)
      : m_coordinate(coordinate), m_intensity(intensity), m_quality(quality), m_ealp(ealp),
        m_relativeCaptureTime(relativeCaptureTime), m_info(info) {}
  // (u, 0, v) and the pixel's values; the background level is dropped.
  explicit MScanPoint2D(const MScanPixel& pixel);

  const MPoint3D& GetCoordinate() const { return m_coordinate; }
  void SetCoordinate(const MPoint3D& c) { m_coordinate = c; }
  float GetIntensity() const { return m_intensity; }
  void SetIntensity(float v) { m_intensity = v; }
  float GetQuality() const { return m_quality; }
  void SetQuality(float v) { m_quality = v; }
  SHORT GetEALP() const { return m_ealp; }
  void SetEALP(SHORT v) { m_ealp = v; }
  SHORT GetReflectivity() const { return m_reflectivity; }
  void SetReflectivity(SHORT v) { m_reflectivity = v; }
  double GetRelativeCaptureTime() const { return m_relativeCaptureTime; }
  void SetRelativeCaptureTime(double v) { m_relativeCaptureTime = v; }
  BYTE GetInfo() const { return m_info; }
  void SetInfo(BYTE v) { m_info = v; }

  void SetInfoBit6(bool on) { SetFlag(0x40, on); }
  void SetInfoBit7(bool on) { SetFlag(0x80, on); }
  bool IsInfoBit6() const { return (m_info & 0x40) != 0; }
  bool IsInfoBit7() const { return (m_info & 0x80) != 0; }
  // Info = Info OR (value AND mask).
  void OrInfo(BYTE value, BYTE mask) { m_info = static_cast<BYTE>(m_info | (value & mask)); }

  // This point becomes t a + (1 - t) b: coordinate, intensity, quality, reflectivity
  // (truncated) and EALP (rounded half away from zero); the six low Info bits of a are added
  // to this point's own; the capture time stays.
  MScanPoint2D& Interpolate(double t, const MScanPoint2D& a, const MScanPoint2D& b);

  // Version 8: Coordinate, Quality, Intensity, Info, EALP, Reflectivity, RelativeCaptureTime.
  // Reads versions 1 to 8 and sets every field.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);
  // The version-8 form in the kBinarySize bytes at out.
  void EncodeBinary(unsigned char* out) const;
  // Takes the kBinarySize bytes at in when they hold a version-8 form (with its coordinate's
  // version 1); false, with nothing changed, otherwise: such bytes are for ReadBinary.
  bool DecodeBinary(const unsigned char* in);

  // "Coordinate", "Intensity", "Quality", "EALP", "Reflectivity", "Info",
  // "RelativeCaptureTime". The read defaults are fixed; the defaults argument is not used.
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag);
  bool Read(MFilerTagged& filer, const MString& tag, const MScanPoint2D& /*deflt*/) {
    return Read(filer, tag);
  }

 private:
  void SetFlag(BYTE bit, bool on) {
    m_info = static_cast<BYTE>(on ? (m_info | bit) : (m_info & ~bit));
  }

  MPoint3D m_coordinate;
  float m_intensity = 0.0f;
  float m_quality = 0.0f;
  SHORT m_ealp = 1;
  SHORT m_reflectivity = 1;
  double m_relativeCaptureTime = 0.0;
  BYTE m_info = 0;
};
