/*
 * Converts doubles to saturated integers and moves a pixel point to and from its versioned binary
 * record. ReadBinary branches on the leading version, and the order of its reads is the layout of
 * that version; the conversions also serve the scan points and stripes.
 */
#include "framework/scandata/mscanpixel.h"

#include <cmath>
#include <cstdint>

SHORT ScanRoundToShort(double d) {
  if (std::isnan(d)) return 0;
  // Works on the magnitude so that halves move away from zero on both sides: 2.5 gives 3 and -2.5
  // gives -3.
  const double r = d < 0.0 ? -std::trunc(-d + 0.5) : std::trunc(d + 0.5);
  if (r <= INT16_MIN) return INT16_MIN;
  if (r >= INT16_MAX) return INT16_MAX;
  return static_cast<SHORT>(r);
}

LONG ScanTruncateToLong(double d) {
  if (std::isnan(d)) return 0;
  // The limits are tested before the cast, because casting a double outside the target's range is
  // undefined behaviour.
  if (d <= INT32_MIN) return INT32_MIN;
  if (d >= INT32_MAX) return INT32_MAX;
  return static_cast<LONG>(d);
}

bool MScanPixel::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = m_coordinate.WriteBinary(filer) && ok;
  ok = filer.WriteFloat(m_quality) && ok;
  ok = filer.WriteFloat(m_intensity) && ok;
  ok = filer.WriteByte(m_info) && ok;
  ok = filer.WriteShort(m_ealp) && ok;
  ok = filer.WriteShort(m_reflectivity) && ok;
  ok = filer.WriteByte(m_backgroundLevel) && ok;
  ok = filer.WriteDouble(m_relativeCaptureTime) && ok;
  return ok;
}

bool MScanPixel::ReadBinary(MFiler& filer) {
  const BYTE v = kClassVersion.Read(filer);
  if (v < 1 || v > 8) return false;
  bool ok = m_coordinate.ReadBinary(filer);
  if (v >= 7) {
    ok = filer.ReadFloat(&m_quality) && ok;
    ok = filer.ReadFloat(&m_intensity) && ok;
  } else {
    double quality = 0.0;
    double intensity = 0.0;
    if (filer.ReadDouble(&quality)) m_quality = static_cast<float>(quality); else ok = false;
    if (filer.ReadDouble(&intensity)) m_intensity = static_cast<float>(intensity); else ok = false;
  }
  if (v == 2 || v == 3) {
    double dropped = 0.0;
    // The value is not used but must be consumed, or the fields after it would be read from the
    // wrong place.
    ok = filer.ReadDouble(&dropped) && ok;
  }
  if (v >= 3) ok = filer.ReadByte(&m_info) && ok;
  if (v >= 7) {
    ok = filer.ReadShort(&m_ealp) && ok;
  } else if (v >= 5) {
    LONG ealp = 0;
    // Keeps the low 16 bits: 65537, which is 0x10001, becomes 1.
    if (filer.ReadLong(&ealp)) m_ealp = static_cast<SHORT>(ealp & 0xFFFF); else ok = false;
  } else {
    m_ealp = 1;
  }
  if (v >= 6) {
    if (v >= 7) {
      ok = filer.ReadShort(&m_reflectivity) && ok;
    } else {
      double reflectivity = 0.0;
      if (filer.ReadDouble(&reflectivity)) m_reflectivity = ScanRoundToShort(reflectivity);
      else ok = false;
    }
    ok = filer.ReadByte(&m_backgroundLevel) && ok;
  }
  if (v == 8) ok = filer.ReadDouble(&m_relativeCaptureTime) && ok;
  return ok;
}
