// MCaptureThreadKeskD: moves sensor frames from the sensor device object into the image
// buffer. It takes a free image, has the sensor device fill it (waiting up to 10 s), stamps it
// with the scanner temperature, frame rate, dynamic scanner settings, capture timing and
// sensor extent, and hands it to the buffer for the conversion thread. Gaps in the frame
// numbers are logged; a temperature outside -20 to 50 degrees at one of the periodic checks
// ends the thread with TemperatureOutOfRange.
#pragma once

#include <memory>

#include "framework/core/menginethread.h"
#include "framework/scandata/mdynamicscannersettings.h"
#include "framework/scandata/mscannerproperties.h"
#include "platform/com/comptr.h"
#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

class MCaptureThreadKeskD : public MEngineThread {
 public:
  // ArgumentNull for a null image grabber, image buffer or temperature source. Reads the
  // frame export switch.
  MCaptureThreadKeskD(DICoKeskDImageGrabber* imageGrabber, MImageBuffer* imageBuffer,
                      HANDLE reloadHardwareEvent, IHardwareSettingsCallback* callback,
                      ITemperatureSource* temperatureSource, IThreadErrorHandler* errorHandler);
  ~MCaptureThreadKeskD() override;

  // A copy of the hardware settings and the number of images between temperature checks
  // (the module passes the frame rate in Hz x 10); only while the thread does not run.
  void SetHardwareSettings(const MScannerProperties& settings, LONG interval);
  // The sensor's DLPC switch and integration lines, copied onto every later image.
  void OnReloadHardwareSettings();

  const MDynamicScannerSettings& GetDynamicSettings() const { return m_dynamicSettings; }

 protected:
  void ThreadFunction() override;

 private:
  void Capture(DICoMScannerImage*& image);
  void Stamp(DICoMScannerImage* image, double temperature, double frameRate,
             const MCaptureTimeParameters& time);
  double CheckedTemperature();

  CComPtr<DICoKeskDImageGrabber> m_imageGrabber;
  MImageBuffer* m_imageBuffer;
  ITemperatureSource* m_temperatureSource;
  std::unique_ptr<MScannerProperties> m_hardwareSettings;
  LONG m_interval = 0;
  MDynamicScannerSettings m_dynamicSettings;
  IHardwareSettingsCallback* m_callback;
  HANDLE m_reloadHardwareEvent;
};
