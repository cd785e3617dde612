// MScanStripePixel: the laser-line pixels of one camera frame with the frame's numbers,
// temperature, flags and region of interest.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mscanpixel.h"
#include "platform/types/wintypes.h"

class MScanStripe2D;

class MScanStripePixel {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanStripePixel"), 9};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MScanStripePixel() = default;
  MScanStripePixel(const MScanStripePixel& src);
  MScanStripePixel& operator=(const MScanStripePixel& src);
  virtual ~MScanStripePixel() = default;

  MArray<MScanPixel>& GetPixels() { return m_pixels; }
  const MArray<MScanPixel>& GetPixels() const { return m_pixels; }
  LONG GetImageNumber() const { return m_imageNumber; }
  void SetImageNumber(LONG v) { m_imageNumber = v; }
  LONG GetChannelNumber() const { return m_channelNumber; }
  void SetChannelNumber(LONG v) { m_channelNumber = v; }
  LONG GetTriggerNumber() const { return m_triggerNumber; }
  void SetTriggerNumber(LONG v) { m_triggerNumber = v; }
  double GetTemperature() const { return m_temperature; }
  void SetTemperature(double v) { m_temperature = v; }
  bool GetEALP() const { return m_bEALP; }
  void SetEALP(bool v) { m_bEALP = v; }
  bool GetDLPC() const { return m_bDLPC; }
  void SetDLPC(bool v) { m_bDLPC = v; }
  LONG GetRSW() const { return m_iRSW; }
  void SetRSW(LONG v) { m_iRSW = v; }
  double GetFrequency() const { return m_dFrequency; }
  void SetFrequency(double v) { m_dFrequency = v; }
  MArray<MPoint2D>& GetRegionOfInterest() { return m_regionOfInterest; }
  const MArray<MPoint2D>& GetRegionOfInterest() const { return m_regionOfInterest; }
  DWORD GetReserved() const { return m_reserved; }
  void SetReserved(DWORD v) { m_reserved = v; }

  // Pixel count 0 (storage kept), Temperature -273.15, ImageNumber -1, ChannelNumber 0,
  // TriggerNumber -1; the other fields stay.
  void Clear();
  // Appends the pixels to target, or makes target an exact copy of them; true.
  bool CopyPixelsTo(MArray<MScanPixel>& target, bool append) const;
  // Pixel i takes (x, z), intensity, quality and EALP of point i (its other fields stay); the
  // numbers, temperature, flags, RSW, frequency and region of interest are taken from s.
  void SetFromStripe(const MScanStripe2D& s);

  // Version 9. Reads versions 1 to 9; fields an older version lacks keep their values. A
  // record that cannot be read in full, or whose channel number lies outside 0 to 31, gives
  // false and leaves the pixel stripe unchanged.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

 private:
  void CopyHeader(const MScanStripePixel& src);
  bool ReadFields(MFiler& filer, BYTE version);

  MArray<MScanPixel> m_pixels;
  LONG m_imageNumber = -1;
  LONG m_channelNumber = 0;
  LONG m_triggerNumber = -1;
  double m_temperature = -273.15;
  bool m_bEALP = false;
  bool m_bDLPC = false;
  LONG m_iRSW = 0;
  double m_dFrequency = 25.0;
  MArray<MPoint2D> m_regionOfInterest;
  DWORD m_reserved = 0;
};
