/*
 * Blends scan points and moves them to and from a binary and a tagged form. The newest binary
 * version has a fixed layout, so EncodeBinary and DecodeBinary work on plain bytes at constant
 * offsets, which lets a stripe pass many points in one filer call. ReadBinary takes the fields one
 * by one from a filer instead and handles the older versions too, whose records differ in length
 * and field types.
 */
#include "framework/scandata/mscanpoint2d.h"

#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the binary form is little-endian and is copied as it is");

namespace {

// The version-8 form: version, coordinate (version, x, y, z), quality, intensity, info, EALP,
// reflectivity, capture time.
constexpr int kCoordinateAt = 1;
// The offsets chain from field to field: quality at 26, intensity at 30, info at 34, EALP at 35,
// reflectivity at 37 and time at 39, which with its 8 bytes ends at 47. A change of one width
// moves all that follow, and the assertion below catches a wrong total.
constexpr int kQualityAt = kCoordinateAt + 1 + 3 * 8;
constexpr int kIntensityAt = kQualityAt + 4;
constexpr int kInfoAt = kIntensityAt + 4;
constexpr int kEalpAt = kInfoAt + 1;
constexpr int kReflectivityAt = kEalpAt + 2;
constexpr int kTimeAt = kReflectivityAt + 2;
static_assert(kTimeAt + 8 == MScanPoint2D::kBinarySize);

// The type of value decides how many bytes are written, so it must match the width of the field.
// memcpy is used because offsets such as 26 are not aligned for the type.
template <class T>
void Put(unsigned char* out, int at, T value) {
  std::memcpy(out + at, &value, sizeof value);
}

// T cannot be deduced and must be named by the caller; it sets both the width and the reading of
// the bytes.
template <class T>
T Take(const unsigned char* in, int at) {
  T value;
  std::memcpy(&value, in + at, sizeof value);
  return value;
}

}  // namespace

// The pixel's y goes into z, so pixel (3, 5) becomes (3, 0, 5).
MScanPoint2D::MScanPoint2D(const MScanPixel& pixel)
    : m_coordinate(pixel.GetCoordinate().x, 0.0, pixel.GetCoordinate().y),
      m_intensity(pixel.GetIntensity()),
      m_quality(pixel.GetQuality()),
      m_ealp(pixel.GetEALP()),
      m_reflectivity(pixel.GetReflectivity()),
      m_relativeCaptureTime(pixel.GetRelativeCaptureTime()),
      m_info(pixel.GetInfo()) {}

// The weight t belongs to a, so t = 1 gives a and t = 0 gives b. With t = 0.5 and the values 11
// and 10 the blend is 10.5, which is stored as reflectivity 10 but as EALP 11.
MScanPoint2D& MScanPoint2D::Interpolate(double t, const MScanPoint2D& a, const MScanPoint2D& b) {
  const double s = 1.0 - t;
  m_coordinate = t * a.m_coordinate + s * b.m_coordinate;
  const double reflectivity = t * a.m_reflectivity + s * b.m_reflectivity;
  // The fraction is already cut off here, so the rounding function only adds the saturation and
  // the NaN case.
  m_reflectivity = ScanRoundToShort(std::trunc(reflectivity));
  m_intensity = static_cast<float>(t * a.m_intensity + s * b.m_intensity);
  m_quality = static_cast<float>(t * a.m_quality + s * b.m_quality);
  m_ealp = ScanRoundToShort(t * a.m_ealp + s * b.m_ealp);
  // The mask keeps bits 6 and 7 of a out; whatever this point had in them stays.
  m_info = static_cast<BYTE>(m_info | (a.m_info & 0x3F));
  return *this;
}

bool MScanPoint2D::WriteBinary(MFiler& filer) const {
  unsigned char bytes[kBinarySize];
  EncodeBinary(bytes);
  return filer.WriteBytes(bytes, sizeof bytes);
}

void MScanPoint2D::EncodeBinary(unsigned char* out) const {
  out[0] = kClassVersion.GetVersion();
  out[kCoordinateAt] = MPoint3D::GetClassVersion();
  Put(out, kCoordinateAt + 1, m_coordinate.x);
  Put(out, kCoordinateAt + 9, m_coordinate.y);
  Put(out, kCoordinateAt + 17, m_coordinate.z);
  Put(out, kQualityAt, m_quality);
  Put(out, kIntensityAt, m_intensity);
  out[kInfoAt] = m_info;
  Put(out, kEalpAt, m_ealp);
  Put(out, kReflectivityAt, m_reflectivity);
  Put(out, kTimeAt, m_relativeCaptureTime);
}

bool MScanPoint2D::DecodeBinary(const unsigned char* in) {
  // Both version bytes are tested before the first assignment, which is what leaves the point
  // unchanged on refusal. The length is not known here, so the caller must have all kBinarySize
  // bytes in place.
  if (in[0] != kClassVersion.GetVersion() || in[kCoordinateAt] != MPoint3D::GetClassVersion()) {
    return false;
  }
  m_coordinate.x = Take<double>(in, kCoordinateAt + 1);
  m_coordinate.y = Take<double>(in, kCoordinateAt + 9);
  m_coordinate.z = Take<double>(in, kCoordinateAt + 17);
  m_quality = Take<float>(in, kQualityAt);
  m_intensity = Take<float>(in, kIntensityAt);
  m_info = in[kInfoAt];
  m_ealp = Take<SHORT>(in, kEalpAt);
  m_reflectivity = Take<SHORT>(in, kReflectivityAt);
  m_relativeCaptureTime = Take<double>(in, kTimeAt);
  return true;
}

bool MScanPoint2D::ReadBinary(MFiler& filer) {
  const BYTE v = kClassVersion.Read(filer);
  if (v < 1 || v > 8) return false;
  bool ok = true;
  if (v >= 4) {
    ok = m_coordinate.ReadBinary(filer);
  } else {
    // Versions 1 to 3 store a two-dimensional coordinate, which is lifted into the plane as the
    // constructor from a pixel does.
    MPoint2D uv;
    ok = uv.ReadBinary(filer);
    m_coordinate = MPoint3D(uv.x, 0.0, uv.y);
  }
  if (v >= 7) {
    ok = filer.ReadFloat(&m_quality) && ok;
    ok = filer.ReadFloat(&m_intensity) && ok;
  } else {
    double quality = 0.0;
    double intensity = 0.0;
    ok = filer.ReadDouble(&quality) && ok;
    ok = filer.ReadDouble(&intensity) && ok;
    m_quality = static_cast<float>(quality);
    m_intensity = static_cast<float>(intensity);
  }
  if (v == 2 || v == 3) {
    double dropped = 0.0;
    ok = filer.ReadDouble(&dropped) && ok;
  }
  // From here on each field is set to its default before the version decides whether it is read,
  // so a reused point carries nothing over from its earlier content.
  m_info = 0;
  if (v >= 3) ok = filer.ReadByte(&m_info) && ok;
  m_ealp = 1;
  if (v >= 7) {
    ok = filer.ReadShort(&m_ealp) && ok;
  } else if (v >= 5) {
    LONG ealp = 1;
    ok = filer.ReadLong(&ealp) && ok;
    m_ealp = static_cast<SHORT>(ealp & 0xFFFF);
  }
  m_reflectivity = 1;
  m_relativeCaptureTime = 0.0;
  if (v >= 7) {
    ok = filer.ReadShort(&m_reflectivity) && ok;
  } else if (v == 6) {
    double reflectivity = 1.0;
    ok = filer.ReadDouble(&reflectivity) && ok;
    m_reflectivity = ScanRoundToShort(reflectivity);
    return ok;
  }
  if (v == 8) {
    ok = filer.ReadDouble(&m_relativeCaptureTime) && ok;
  } else if (v == 7) {
    // Version 7 holds the capture time as a 16-bit integer, version 8 as a double.
    SHORT time = 0;
    ok = filer.ReadShort(&time) && ok;
    m_relativeCaptureTime = time;
  }
  return ok;
}

bool MScanPoint2D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = m_coordinate.Write(filer, _T("Coordinate"));
  ok = filer.WriteFloat(_T("Intensity"), m_intensity) && ok;
  ok = filer.WriteFloat(_T("Quality"), m_quality) && ok;
  ok = filer.WriteShort(_T("EALP"), m_ealp) && ok;
  ok = filer.WriteShort(_T("Reflectivity"), m_reflectivity) && ok;
  ok = filer.WriteByte(_T("Info"), m_info) && ok;
  ok = filer.WriteDouble(_T("RelativeCaptureTime"), m_relativeCaptureTime) && ok;
  return ok;
}

bool MScanPoint2D::ReadImpTagged(MFilerTagged& filer) {
  bool ok = m_coordinate.Read(filer, _T("Coordinate"), MPoint3D(0.0, 0.0, 0.0));
  ok = filer.ReadFloat(_T("Intensity"), &m_intensity, -1.0f) && ok;
  ok = filer.ReadFloat(_T("Quality"), &m_quality, -1.0f) && ok;
  ok = filer.ReadShort(_T("EALP"), &m_ealp, -1) && ok;
  ok = filer.ReadShort(_T("Reflectivity"), &m_reflectivity, -1) && ok;
  ok = filer.ReadByte(_T("Info"), &m_info, 0) && ok;
  ok = filer.ReadDouble(_T("RelativeCaptureTime"), &m_relativeCaptureTime, 0.0) && ok;
  return ok;
}

bool MScanPoint2D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MScanPoint2D::Read(MFilerTagged& filer, const MString& tag) {
  // Without a group nothing is read and the point stays as it was.
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer);
  // Closes the group even when a field failed; the result is true only if both succeed.
  return filer.EndGroup() && ok;
}
