// What the capture and conversion threads use of the scanner module (CCoMScannerModuleKeskD),
// which implements these in-process interfaces and hands them to the threads it creates.
#pragma once

#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"
#include "platform/types/wintypes.h"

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
