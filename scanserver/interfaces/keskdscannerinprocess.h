// The line-scanner driver's in-process interfaces, which pass C++ objects and are never
// marshalled: the accessors of the scanner image and calibration objects, reached by
// QueryInterface, and what the scanner module (CCoMScannerModuleKeskD) hands to the capture and
// conversion threads it creates.
#pragma once

#include <atomic>

#include "framework/core/mguid.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscannerproperties.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "platform/com/typelib.h"

// The scan image inside an image object (CCoMScannerImageM::GetScanImage), valid while the
// caller holds the object.
struct IScanImageAccess : IUnknown {
  virtual MScanImage* GetScanImage() = 0;

 protected:
  ~IScanImageAccess() = default;
};
QUORIN_DEFINE_IID(IScanImageAccess, 0x0EAA5D18, 0x56BE, 0x44DA, 0xAF, 0xF8, 0xCC, 0x69, 0x3F, 0xDE,
                  0xAB, 0xAD);

// CCoMFOVCalibrationKeskD's accessors, each copying under the object's lock.
struct IFOVCalibrationAccess : IUnknown {
  virtual void GetScannerDescription(MQuorinScanner& scanner) = 0;
  virtual void GetHardwareSettings(MScannerProperties& settings) = 0;
  virtual void GetCalibrationVersionedGuid(MGuidVersioned& guid) = 0;
  virtual void GetCalibrationGuid(MGuid& guid) = 0;

 protected:
  ~IFOVCalibrationAccess() = default;
};
QUORIN_DEFINE_IID(IFOVCalibrationAccess, 0xE6258723, 0xAB2B, 0x4621, 0xAB, 0x5A, 0xF3, 0x80, 0x2D,
                  0x1F, 0x6D, 0xA3);

// The scanner temperature in degrees Celsius, -273.15 when unknown; may raise the errors of
// the sensor query.
class ITemperatureSource {
 public:
  virtual double GetTemperature() = 0;

 protected:
  ~ITemperatureSource() = default;
};

// The sensor's DLPC switch and rolling shutter width (integration lines), asked again whenever
// the reload-hardware event is signalled.
class IHardwareSettingsCallback {
 public:
  virtual void GetDLPCEnabledAndIntegrationLines(bool& dlpc, int& integrationLines) = 0;

 protected:
  ~IHardwareSettingsCallback() = default;
};

// The hand-over to the scanner service's capture stores. Failures raise MException.
class IOutputToCaptureStore {
 public:
  // The image stays the caller's.
  virtual void AddNewImageToCaptureStore(const MScanImage& image) = 0;
  // The module copies the stripe.
  virtual void AddNewPixelStripeCopyToCaptureStore(const MScanStripePixel& stripe) = 0;
  // The module takes the stripe over.
  virtual void AddNewScanStripeToCaptureStore(MScanStripe2D* stripe, bool fastTrack) = 0;

 protected:
  ~IOutputToCaptureStore() = default;
};

// The scanner module's operations for the driver's other objects (CCoMScannerModuleKeskD),
// called directly, not through COM. Failures raise MException.
class IScannerModuleKeskD {
 public:
  // When the scanner's power is on, applies the calibration's startup configuration to the
  // sensor and pushes the scanner state to the capture stores.
  virtual void ConfigureScanner() = 0;

 protected:
  ~IScannerModuleKeskD() = default;
};

// The process's current scanner module (CCoMScannerModuleKeskD::GetInstance): stored by the
// module's FinalConstruct, cleared by its FinalRelease; null while there is none.
inline std::atomic<IScannerModuleKeskD*>& CurrentScannerModule() {
  static std::atomic<IScannerModuleKeskD*> current{nullptr};
  return current;
}
