/*
 * Holds one camera frame's scan line as pixels with its header values, and converts, copies and
 * serialises it. Copying and assignment take the pixels first and then share CopyHeader for the
 * rest. SetFromStripe fills the object from a metric or pixel-unit stripe, while WriteBinary and
 * ReadBinary carry it through a filer. Reading goes through a temporary object, which ReadFields
 * fills according to the record's version and which is taken over only once it has passed every
 * check.
 */
#include "framework/scandata/mscanstripepixel.h"

#include <utility>

#include "framework/math/marrayfiler.h"
#include "framework/scandata/mscanpointfilter.h"
#include "framework/scandata/mscanstripe2d.h"

MScanStripePixel::MScanStripePixel(const MScanStripePixel& src) {
  m_pixels.Copy(src.m_pixels, true);
  CopyHeader(src);
}

MScanStripePixel& MScanStripePixel::operator=(const MScanStripePixel& src) {
  if (&src != this) {
    m_pixels.Copy(src.m_pixels, true);
    CopyHeader(src);
  }
  return *this;
}

void MScanStripePixel::CopyHeader(const MScanStripePixel& src) {
  m_imageNumber = src.m_imageNumber;
  m_channelNumber = src.m_channelNumber;
  m_triggerNumber = src.m_triggerNumber;
  m_temperature = src.m_temperature;
  m_bEALP = src.m_bEALP;
  m_bDLPC = src.m_bDLPC;
  m_iRSW = src.m_iRSW;
  m_dFrequency = src.m_dFrequency;
  m_regionOfInterest.Copy(src.m_regionOfInterest, true);
  m_reserved = src.m_reserved;
}

void MScanStripePixel::Clear() {
  m_pixels.SetSize(0);
  m_temperature = -273.15;
  m_imageNumber = -1;
  m_channelNumber = 0;
  m_triggerNumber = -1;
}

bool MScanStripePixel::CopyPixelsTo(MArray<MScanPixel>& target, bool append) const {
  if (append) {
    target.Append(m_pixels);
  } else {
    target.Copy(m_pixels, true);
  }
  return true;
}

// Overwrites pixels and header from s. The point type, oriented flag and position info of s have
// no counterpart here and are dropped, and m_reserved keeps its value.
void MScanStripePixel::SetFromStripe(const MScanStripe2D& s) {
  const int n = s.GetSize();
  m_pixels.SetSize(n);
  for (int i = 0; i < n; ++i) {
    const MScanPoint2D& point = s[i];
    MScanPixel& pixel = m_pixels[i];
    // The laser-plane point's x and z become the pixel's two coordinates and y is dropped: (1.5,
    // 0, 40) gives (1.5, 40).
    pixel.SetCoordinate(MPoint2D(point.GetCoordinate().x, point.GetCoordinate().z));
    pixel.SetIntensity(point.GetIntensity());
    pixel.SetQuality(point.GetQuality());
    pixel.SetEALP(point.GetEALP());
  }
  m_imageNumber = s.GetImageNumber();
  m_triggerNumber = s.GetTriggerNumber();
  m_channelNumber = s.GetChannelNumber();
  m_temperature = s.GetTemperature();
  m_bEALP = s.GetEALP();
  m_bDLPC = s.GetDLPC();
  m_iRSW = s.GetRSW();
  m_dFrequency = s.GetFrequency();
  m_regionOfInterest.Copy(s.GetRegionOfInterest(), true);
}

bool MScanStripePixel::WriteBinary(MFiler& filer) const {
  // The field order must match ReadFields. Each call stands before "&& ok", so later fields are
  // still written after a failure and the result reports whether all succeeded.
  bool ok = kClassVersion.Write(filer);
  ok = WriteArrayBinary(filer, m_pixels) && ok;
  ok = filer.WriteLong(m_imageNumber) && ok;
  ok = filer.WriteLong(m_channelNumber) && ok;
  ok = filer.WriteLong(m_triggerNumber) && ok;
  ok = filer.WriteDouble(m_temperature) && ok;
  ok = filer.WriteBool(m_bEALP) && ok;
  ok = filer.WriteBool(m_bDLPC) && ok;
  ok = WriteArrayBinary(filer, m_regionOfInterest) && ok;
  ok = filer.WriteLong(m_iRSW) && ok;
  ok = filer.WriteDouble(m_dFrequency) && ok;
  return ok;
}

bool MScanStripePixel::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 9) return false;
  // Read into a copy of the header so that a refused record changes nothing; the pixels are
  // read into fresh elements.
  MScanStripePixel read;
  // Starting from the current header lets fields that an older record lacks keep their present
  // values: a version 7 record leaves the region of interest, iRSW and dFrequency as they were.
  read.CopyHeader(*this);
  if (!read.ReadFields(filer, version)) return false;
  if (read.m_channelNumber < 0 || read.m_channelNumber >= MScanPointFilter::kChannelCount) {
    return false;
  }
  m_pixels = std::move(read.m_pixels);
  m_regionOfInterest = std::move(read.m_regionOfInterest);
  m_imageNumber = read.m_imageNumber;
  m_channelNumber = read.m_channelNumber;
  m_triggerNumber = read.m_triggerNumber;
  m_temperature = read.m_temperature;
  m_bEALP = read.m_bEALP;
  m_bDLPC = read.m_bDLPC;
  m_iRSW = read.m_iRSW;
  m_dFrequency = read.m_dFrequency;
  return true;
}

bool MScanStripePixel::ReadFields(MFiler& filer, BYTE v) {
  bool ok = ReadArrayBinary(filer, m_pixels);
  ok = filer.ReadLong(&m_imageNumber) && ok;
  if (v >= 2) {
    ok = filer.ReadLong(&m_channelNumber) && ok;
  } else {
    // Records without a channel or trigger number get fixed values instead of keeping the present
    // ones, so version 1 yields channel 0 and trigger -1.
    m_channelNumber = 0;
  }
  if (v >= 3) {
    ok = filer.ReadLong(&m_triggerNumber) && ok;
  } else {
    m_triggerNumber = -1;
  }
  // Only version 4 has this extra value, which must be consumed to leave the filer at the record's
  // end; version 5 ends after the trigger number.
  if (v == 4) {
    LONG dropped = 0;
    return filer.ReadLong(&dropped) && ok;
  }
  if (v >= 6) ok = filer.ReadDouble(&m_temperature) && ok;
  if (v >= 7) {
    ok = filer.ReadBool(&m_bEALP) && ok;
    ok = filer.ReadBool(&m_bDLPC) && ok;
  }
  if (v >= 8) ok = ReadArrayBinary(filer, m_regionOfInterest) && ok;
  if (v >= 9) {
    ok = filer.ReadLong(&m_iRSW) && ok;
    ok = filer.ReadDouble(&m_dFrequency) && ok;
  }
  return ok;
}
