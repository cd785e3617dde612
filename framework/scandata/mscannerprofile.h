// MScannerProfile: the class identifiers of the component objects of a scanner installation
// and the names of its data files, stored as the group "Scanner Profile" of the scanner
// service's configuration file. The identifiers are only stored here.
#pragma once

#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MScannerProfile {
 public:
  static constexpr MClassVersion kClassVersion{_T("MScannerProfile"), 4};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // Every identifier null and every file name empty, except a newly generated
  // CaptureImageStore.
  MScannerProfile();
  MScannerProfile(const MScannerProfile&) = default;
  MScannerProfile& operator=(const MScannerProfile&) = default;
  ~MScannerProfile() = default;

  const MGuid& GetScannerModule() const { return m_scannerModule; }
  void SetScannerModule(const MGuid& id) { m_scannerModule = id; }
  const MGuid& GetCaptureImageStore() const { return m_captureImageStore; }
  void SetCaptureImageStore(const MGuid& id) { m_captureImageStore = id; }
  const MGuid& GetFrameGrabber() const { return m_frameGrabber; }
  void SetFrameGrabber(const MGuid& id) { m_frameGrabber = id; }
  const MGuid& GetLaserControl() const { return m_laserControl; }
  void SetLaserControl(const MGuid& id) { m_laserControl = id; }
  const MGuid& GetPowerSwitch() const { return m_powerSwitch; }
  void SetPowerSwitch(const MGuid& id) { m_powerSwitch = id; }
  const MGuid& GetCaptureStore() const { return m_captureStore; }
  void SetCaptureStore(const MGuid& id) { m_captureStore = id; }
  const MGuid& GetAquisitionSignaler() const { return m_aquisitionSignaler; }
  void SetAquisitionSignaler(const MGuid& id) { m_aquisitionSignaler = id; }
  const MGuid& GetVideoSwitch() const { return m_videoSwitch; }
  void SetVideoSwitch(const MGuid& id) { m_videoSwitch = id; }

  const MString& GetCalibrationMapFileName() const { return m_calibrationMapFileName; }
  void SetCalibrationMapFileName(const MString& name) { m_calibrationMapFileName = name; }
  const MString& GetPerspectiveCorrectionFileName() const {
    return m_perspectiveCorrectionFileName;
  }
  void SetPerspectiveCorrectionFileName(const MString& name) {
    m_perspectiveCorrectionFileName = name;
  }
  const MString& GetROZEDeviceInfoFileName() const { return m_rozeDeviceInfoFileName; }
  void SetROZEDeviceInfoFileName(const MString& name) { m_rozeDeviceInfoFileName = name; }

  // The three file names equal the other's exactly; the identifiers are not compared.
  bool HasSameFiles(const MScannerProfile& other) const;

  // BeginGroup, ReadImpTagged/WriteImpTagged, EndGroup, all three; their AND.
  bool Read(MFilerTagged& filer, const MString& tag, const MScannerProfile& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" 4, the eight identifiers as groups holding "CLSID" (ScannerModule,
  // CaptureImageStore, FrameGrabber, LaserControl, PowerSwitch, CaptureStore,
  // AquisitionSignaler, VideoSwitch), then "Calibration Map File Name", "Perspective
  // Correction File Name" and "ROZE Device Info File Name". A group before version 4 leaves
  // ScannerModule as it was; missing identifiers become null and missing names empty (the
  // default is not used).
  bool ReadImpTagged(MFilerTagged& filer, const MScannerProfile& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  // The same members in the same order; reads versions 1 to 4.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MGuid m_frameGrabber;
  MGuid m_laserControl;
  MGuid m_powerSwitch;
  MGuid m_videoSwitch;
  MGuid m_captureStore;
  MGuid m_captureImageStore;
  MGuid m_aquisitionSignaler;
  MGuid m_scannerModule;
  MString m_calibrationMapFileName;
  MString m_perspectiveCorrectionFileName;
  MString m_rozeDeviceInfoFileName;
};
