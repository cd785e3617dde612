// MScanStripe2D: the scan line of one camera frame: its points in the laser plane (an MArray
// of MScanPoint2D), the localiser pose of the frame, its numbers and flags, its region of
// interest and its channel's field of view. Its binary form (version 19) is the wire format
// in which scan lines pass between the scanner driver, the scanner service and the API.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mscanpoint2d.h"
#include "framework/scandata/mscanpointfilter.h"
#include "platform/types/wintypes.h"

class MScanStripePixel;

class MScanStripe2D : public MArray<MScanPoint2D> {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScanStripe2D"), 19};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MScanStripe2D() = default;
  MScanStripe2D(const MScanStripe2D& src);
  MScanStripe2D& operator=(const MScanStripe2D& src);
  // A default stripe with src's points and the given numbers; ChannelNumber 0, iRSW 1,
  // dFrequency 25.0. src's position info, region of interest and field of view are not taken.
  MScanStripe2D(const MScanStripe2D& src, LONG imageNumber, LONG triggerNumber, LONG pointType,
                double temperature, bool oriented);
  explicit MScanStripe2D(const MScanStripePixel& pixels);

  const MPositionInfoScanning& GetPositionInfo() const { return m_positionInfo; }
  double GetTemperature() const { return m_temperature; }
  void SetTemperature(double v) { m_temperature = v; }
  LONG GetImageNumber() const { return m_imageNumber; }
  void SetImageNumber(LONG v) { m_imageNumber = v; }
  LONG GetChannelNumber() const { return m_channelNumber; }
  void SetChannelNumber(LONG v) { m_channelNumber = v; }
  LONG GetTriggerNumber() const { return m_triggerNumber; }
  void SetTriggerNumber(LONG v) { m_triggerNumber = v; }
  // 0: metric points; 1: points made from pixels (pixel units).
  LONG GetPointType() const { return m_pointType; }
  void SetPointType(LONG v) { m_pointType = v; }
  bool GetOriented() const { return m_bOriented; }
  void SetOriented(bool v) { m_bOriented = v; }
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
  const MFieldOfView& GetFieldOfView() const { return m_fieldOfView; }
  void GetFieldOfView(MFieldOfView& out) const { out = m_fieldOfView; }
  void SetFieldOfView(const MFieldOfView& fov) { m_fieldOfView = fov; }

  // Point count 0 (storage kept), position info reset, flags false, ImageNumber and
  // TriggerNumber -1, ChannelNumber and PointType 0, no region of interest, the field of
  // view's limits 0. Temperature, iRSW and dFrequency stay.
  void Clear();

  int AddPoint(const MScanPoint2D& point) { return Add(point); }
  bool AppendPoints(const MScanStripe2D& src);
  bool CopyPointsTo(MScanStripe2D& target, bool append) const;
  // One point per pixel, the pixel stripe's numbers, flags and region of interest, PointType
  // 1, not oriented, position info reset; the field of view stays.
  void SetFromPixels(const MScanStripePixel& pixels);

  // Appends every coordinate to target (emptied first unless append); the point count.
  int GetCoordinates(MArray<MPoint3D>& target, bool append) const;
  // The buffer accessors write nothing and return 0 when the capacity is too small;
  // otherwise they return the number of values written.
  int GetCoordinates(double* buffer, int capacity) const;  // x, y, z per point
  int GetQualities(double* buffer, int capacity) const;
  int GetIntensities(double* buffer, int capacity) const;
  int GetEALPs(LONG* buffer, int capacity) const;
  // Truncated towards zero (saturated at the 32-bit limits).
  int GetCaptureTimes(LONG* buffer, int capacity) const;
  int GetInfos(BYTE* buffer, int capacity) const;
  // target's count becomes the point count; the intensities; that count.
  int GetIntensities(MArray<double, double>& target) const;

  // Points of an enabled channel passing the quality and intensity tests.
  int CountAccepted(const MScanPointFilter& filter) const;
  // This stripe takes src's header and the accepted points of src, thinned to about the
  // filter's minimum spacing; the new point count. For a channel the filter does not enable
  // the header is taken, the stripe holds no points and 0 is returned.
  int CopyAccepted(const MScanStripe2D& src, const MScanPointFilter& filter);
  // The points of src with a quality above minQuality (without the zero-intensity points when
  // dropZeroIntensity), then src's header.
  void CopyAboveQuality(const MScanStripe2D& src, double minQuality, bool dropZeroIntensity);

  // With a usable status the transform must be rigid within 1e-10 (machine location) or valid
  // within 0.01 (laser-plane location); false and nothing changes otherwise.
  bool SetMachineLocation(const MTransform3D& location, DWORD status);
  bool SetLaserPlaneLocation(const MTransform3D& location, DWORD status);
  bool IsMachineLocationUsable() const;
  // The same tests on both locations of info; false and nothing changes when one fails.
  bool SetPositionInfo(const MPositionInfoScanning& info);
  // Unless the machine location is usable or the laser-plane location is exactly the
  // identity: machine location = laser-plane location x inverse(T[ChannelNumber]), with the
  // laser-plane location's status. False, with nothing changed, when T holds no transform for
  // the stripe's channel.
  bool DeriveMachineLocation(const MArray<MTransform3D>& channelTransforms);

  // Version 19. Reads versions 1 to 19. A record that cannot be read in full, or whose channel
  // number lies outside 0 to 31, gives false and leaves the stripe unchanged.
  bool WriteBinary(MFiler& filer) const;
  bool ReadBinary(MFiler& filer);

  // Elements "ImageNumber" ... "Points"; every element is attempted, the result is their AND.
  // The defaults of the reads are fixed; the defaults argument is not used.
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool ReadImpTagged(MFilerTagged& filer);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag);
  bool Read(MFilerTagged& filer, const MString& tag, const MScanStripe2D& /*deflt*/) {
    return Read(filer, tag);
  }

 private:
  using Points = MArray<MScanPoint2D>;

  // Everything but the points.
  void CopyHeader(const MScanStripe2D& src);
  // All of the header but the region of interest.
  void CopyHeaderValues(const MScanStripe2D& src);
  bool ReadFields(MFiler& filer, BYTE version);
  // What follows the points; ok is the result so far, returned ANDed with these reads'.
  bool ReadHeaderFields(MFiler& filer, BYTE version, bool ok);
  bool ReadPositionFields(MFiler& filer, BYTE version, bool ok);
  void AppendAccepted(const MScanStripe2D& src, const MScanPointFilter& filter);

  MPositionInfoScanning m_positionInfo;
  double m_temperature = -273.15;
  LONG m_imageNumber = -1;
  LONG m_channelNumber = 0;
  LONG m_triggerNumber = -1;
  LONG m_pointType = 0;
  bool m_bOriented = false;
  bool m_bEALP = false;
  bool m_bDLPC = false;
  LONG m_iRSW = 1;
  double m_dFrequency = 0.0;
  MArray<MPoint2D> m_regionOfInterest;
  MFieldOfView m_fieldOfView;
};
