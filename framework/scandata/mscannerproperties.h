// MScannerProperties: one physical line scanner apart from its calibration maps: type, serial
// number, versioned GUID, active sensor lines, laser, lens and sensor orientation, frame rate,
// noise reduction, the Autojoint transform and the hardware settings profile of its sensor.
#pragma once

#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mfgprofile.h"
#include "platform/types/wintypes.h"

class MScannerProperties {
 public:
  static constexpr BYTE kClassVersion = 5;
  static constexpr LONG kTaggedVersion = 5;

  MScannerProperties();
  MScannerProperties(const MScannerProperties& other) = default;
  MScannerProperties& operator=(const MScannerProperties& other) = default;
  ~MScannerProperties() = default;

  LONG GetFirstLine() const { return m_firstLine; }
  void SetFirstLine(LONG line) { m_firstLine = line; }
  LONG GetNumActiveLine() const { return m_numActiveLine; }
  void SetNumActiveLine(LONG count) { m_numActiveLine = count; }
  LONG GetLaserType() const { return m_laserType; }
  // Takes 1 and 2 only.
  bool SetLaserType(LONG type);
  LONG GetFrameRate() const { return m_frameRate; }
  // Takes 1 and more only.
  bool SetFrameRate(LONG rate);
  // Copies the profile into profile and returns it.
  MFGProfile& GetFGProfile(MFGProfile& profile) const;
  void SetFGProfile(const MFGProfile& profile) { m_fgProfile = profile; }
  const MTransform3D& GetAutoJoint() const { return m_autoJoint; }
  // Also sets HasTransfo.
  void SetAutoJoint(const MTransform3D& transform);
  bool GetHasTransfo() const { return m_hasTransfo; }
  const MGuidVersioned& GetGuid() const { return m_guid; }
  void SetGuid(const MGuidVersioned& guid) { m_guid = guid; }
  // Clears the GUID and its version, then generates a new GUID; the generation's success.
  bool RenewGuid();
  void IncrementGuidVersion();
  const MString& GetInfo() const { return m_info; }
  void SetInfo(const MString& info) { m_info = info; }
  const MString& GetUpdateInfo() const { return m_updateInfo; }
  void SetUpdateInfo(const MString& info) { m_updateInfo = info; }
  double GetSigma() const { return m_sigma; }
  void SetSigma(double sigma) { m_sigma = sigma; }
  // The fields the calibration file readers and the calibration object set directly.
  LONG GetScannerType() const { return m_scannerType; }
  void SetScannerType(LONG type) { m_scannerType = type; }
  LONG GetLensType() const { return m_lensType; }
  void SetLensType(LONG type) { m_lensType = type; }
  LONG GetOrientation() const { return m_orientation; }
  void SetOrientation(LONG orientation) { m_orientation = orientation; }
  bool GetNoiseReduction() const { return m_noiseReduction; }
  void SetNoiseReduction(bool on) { m_noiseReduction = on; }
  const MString& GetSerial() const { return m_serial; }
  void SetSerial(const MString& serial) { m_serial = serial; }

  // ScannerType 3, 19 to 23 and 25 to 33.
  bool IsDigitalType() const;
  // ScannerType 3 or 21 at frame rate 30.
  bool IsDigital30HzVariant() const;
  // ScannerType 3 or 19 with Orientation 1.
  bool IsInvertedVariant() const;
  bool IsPlainDigital() const;

  // Versions 1 to 5 (Orientation and NoiseReduction derived for the older ones). Writes 5.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // Group tag holding the tagged form; a missing scalar tag reads as 0, not as the default.
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MScannerProperties& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;

  void Print() const;

 private:
  bool m_noiseReduction = false;
  LONG m_firstLine = -1;
  LONG m_numActiveLine = 0;
  LONG m_laserType = 1;
  LONG m_frameRate = 25;
  LONG m_orientation = 0;
  MFGProfile m_fgProfile;
  LONG m_lensType = 0;
  LONG m_scannerType = 1;
  MTransform3D m_autoJoint;
  bool m_hasTransfo = false;
  MGuidVersioned m_guid;
  MString m_info;
  double m_sigma = -1.0;
  MString m_updateInfo;
  MString m_serial;
};
