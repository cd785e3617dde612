/*
 * Runs the capture side of the image buffer on a thread of its own. ThreadFunction sets up COM and
 * holds the one image pointer; Capture fills, stamps and returns that image and at once takes the
 * next. The pointer is passed by reference, so the image held when the loop ends or throws an
 * MException goes back through CancelImageToStore. SetHardwareSettings has to come before the
 * start, because ThreadFunction throws without settings and Stamp reads them for each frame. A
 * reload changes the dynamic settings between frames, and Stamp copies them onto the images that
 * follow.
 */
#include "scanserver/KeskDscanner/acquisition/mcapturethreadkeskd.h"

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/sync/wait.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/acquisition/mframeexport.h"

FLOW_CLASS(MCaptureThreadKeskD);

namespace {

constexpr const TCHAR* kLocation = _T("MCaptureThreadKeskD::ThreadFunction()");
// CheckedTemperature lets this value pass although it lies below the lower limit. The comparison
// is exact, so a source has to return precisely this number.
constexpr double kUnknownTemperature = -273.15;

}  // namespace

MCaptureThreadKeskD::MCaptureThreadKeskD(DICoKeskDImageGrabber* imageGrabber,
                                         MImageBuffer* imageBuffer, HANDLE reloadHardwareEvent,
                                         IHardwareSettingsCallback* callback,
                                         ITemperatureSource* temperatureSource,
                                         IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_imageGrabber(imageGrabber), m_imageBuffer(imageBuffer),
      m_temperatureSource(temperatureSource), m_callback(callback),
      m_reloadHardwareEvent(reloadHardwareEvent) {
  FLOW_METHOD(MCaptureThreadKeskD, "MCaptureThreadKeskD");
  // The callback and the reload event may be null: a reload then does nothing, or is neither
  // registered nor polled.
  if (!imageGrabber || !imageBuffer || !temperatureSource) FLOW_THROW_ERROR("ArgumentNull");
  if (reloadHardwareEvent) {
    AddEvent(reloadHardwareEvent, new MCallbackFunctorImp<MCaptureThreadKeskD>(
                                      this, &MCaptureThreadKeskD::OnReloadHardwareSettings));
  }
  MFrameExport::Get().ReadSwitch();
  FLOW_CONSTRUCTED();
}

MCaptureThreadKeskD::~MCaptureThreadKeskD() {
  FLOW_METHOD(MCaptureThreadKeskD, "~MCaptureThreadKeskD");
  FLOW_DESTROYING();
  // The thread has to end here: the base class destructor runs only after the members that
  // ThreadFunction uses are gone.
  ForceStop();
}

void MCaptureThreadKeskD::SetHardwareSettings(const MScannerProperties& settings, LONG interval) {
  FLOW_METHOD(MCaptureThreadKeskD, "SetHardwareSettings");
  m_hardwareSettings = std::make_unique<MScannerProperties>(settings);
  m_interval = interval;
}

void MCaptureThreadKeskD::OnReloadHardwareSettings() {
  FLOW_METHOD(MCaptureThreadKeskD, "OnReloadHardwareSettings");
  if (m_callback == nullptr) return;
  bool dlpc = false;
  // Stored as they are, DLPC off and -1 lines, if the callback does not set them.
  int lines = -1;
  m_callback->GetDLPCEnabledAndIntegrationLines(dlpc, lines);
  m_dynamicSettings.SetDLPC(dlpc);
  m_dynamicSettings.SetRSW(lines);
}

void MCaptureThreadKeskD::ThreadFunction() {
  FLOW_METHOD(MCaptureThreadKeskD, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Capture thread"));
  }
  MLoggerScope logScope(&GetDriverLogger(), kLocation, _T(__FILE__), __LINE__);
  // Checked before COM is initialised, so this throw has no CoUninitialize to make up for.
  if (!m_hardwareSettings) FLOW_THROW_ERROR("NotInitialised");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DICoMScannerImage* image = nullptr;
  try {
    // The interface pointers are locals of Capture, so they are released on return or unwinding,
    // before CoUninitialize below.
    Capture(image);
  } catch (const MException& e) {
    m_imageBuffer->CancelImageToStore(&image);
    CoUninitialize();
    ThrowCascadedError(e, kFlowClass_MCaptureThreadKeskD, _T("ThreadFunction"), _T(""));
  }
  m_imageBuffer->CancelImageToStore(&image);
  CoUninitialize();
}

void MCaptureThreadKeskD::Capture(DICoMScannerImage*& image) {
  FLOW_METHOD(MCaptureThreadKeskD, "ThreadFunction");
  if (!m_imageBuffer->GetImageToStore(&image)) FLOW_THROW_ERROR("GetImageToStore");
  // This first reading is not checked against the limits; it is stamped on the frames until the
  // first periodic check.
  double temperature = m_temperatureSource->GetTemperature();

  CComPtr<DICoKeskDstsCapture2> capture2;
  if (FAILED(m_imageGrabber->QueryInterface(IID_DICoKeskDstsCapture2, reinterpret_cast<void**>(&capture2)))) {
    FLOW_THROW_ERROR("Capture2IsNull");
  }
  MCaptureTimeParameters time;
  HRESULT hr = capture2->GetCaptureTimeParameters(&time.TimePerColumn, &time.TimeOffset);
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, capture2)), "GetCaptureTimeParameters");
  CComPtr<DICoKeskDstsCapture> capture;
  if (FAILED(m_imageGrabber->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&capture)))) {
    FLOW_THROW_ERROR("CaptureIsNull");
  }
  double frameRate = 0.0;
  if (FAILED(capture->GetFrameRate(&frameRate))) FLOW_THROW_ERROR("GetFrameRate");

  // Signalled only once an image, both capture interfaces, the timing and the frame rate are at
  // hand; a failure above throws before the start is reported.
  SignalThreadStarted();
  LONG last = -1;
  LONG counter = 0;
  MFrameExport& exporter = MFrameExport::Get();
  for (;;) {
    // The only normal way out, and the only place where the exported frames are written: a thread
    // that ends by an exception writes none.
    if (IsStopRequested()) {
      exporter.WriteFiles();
      return;
    }
    // A timeout of 0 only polls the event, so the frame loop does not block here.
    if (m_reloadHardwareEvent && WaitForSingleObject(m_reloadHardwareEvent, 0) == WAIT_OBJECT_0) {
      OnReloadHardwareSettings();
    }
    hr = m_imageGrabber->WaitForNewImage(image, 10000);
    if (hr == M_IMGG_TIMEOUT) {
      // A stop request may be the reason that no frame came, so the loop goes back to its top to
      // end normally. Otherwise 10 seconds without a frame end the thread with an error.
      if (IsStopRequested()) continue;
      FLOW_THROW_ERROR("FramegrabberStopped");
    }
    if (hr == M_IMGG_NOIMAGE) {
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, kLocation,
                      _T("spImageGrabber->WaitForNewFrame(...) reports there are no input images at the moment."));
      // The image was not handed over, so the same one is offered to the grabber again and the
      // buffer is not asked for another.
      continue;
    }
    if (hr == M_IMGG_DECOMPRESS) {
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, kLocation,
                      _T("spImageGrabber->WaitForNewFrame(...) reports image data corruption(cannot be decompressed)."));
      continue;
    }
    if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr, m_imageGrabber)), "WaitForNewImage");

    LONG number = -1;
    image->GetFrameNumber(&number);
    // After frame 10, frame 14 logs 11 through 13. The first frame has no predecessor, and a
    // number that repeats or falls back is not reported.
    if (last != -1 && number != last + 1 && number > last) {
      MString message;
      message.Format(_T("Capture thread did not receive images %d through %d"),
                     static_cast<int>(last + 1), static_cast<int>(number - 1));
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, kLocation, message);
    }
    last = number;
    // With an interval of 100 the first check comes at frame 102 and later ones every 101 frames.
    // Compared as unsigned, a negative interval becomes a huge number, so a check practically
    // never comes.
    if (static_cast<ULONG>(counter) > static_cast<ULONG>(m_interval)) {
      temperature = CheckedTemperature();
      counter = 0;
    }
    ++counter;
    Stamp(image, temperature, frameRate, time);
    // Exported before the image is returned: after that the conversion thread may take it.
    if (exporter.IsOn()) {
      CComPtr<IScanImageAccess> access;
      if (SUCCEEDED(image->QueryInterface(IID_IScanImageAccess, reinterpret_cast<void**>(&access)))) {
        exporter.Add(*access->GetScanImage());
      }
    }
    m_imageBuffer->ReturnImageToStore(&image);
    if (!m_imageBuffer->GetImageToStore(&image)) FLOW_THROW_ERROR("GetImageToStore");
  }
}

double MCaptureThreadKeskD::CheckedTemperature() {
  FLOW_METHOD(MCaptureThreadKeskD, "ThreadFunction");
  const double temperature = m_temperatureSource->GetTemperature();
  // Both limits are allowed: 50.0 passes, 50.1 throws and so ends the capture thread.
  if (temperature != kUnknownTemperature && (temperature < -20.0 || temperature > 50.0)) {
    FlowLogError(RootError, _T("TemperatureOutOfRange"), __LINE__, flowScope_);
    MError error(kFlowClass_MCaptureThreadKeskD, _T("ThreadFunction"), _T("TemperatureOutOfRange"));
    error.AddParameter(_T("temperature"), temperature, 2);
    ThrowException(MException(error));
  }
  return temperature;
}

void MCaptureThreadKeskD::Stamp(DICoMScannerImage* image, double temperature, double frameRate,
                                const MCaptureTimeParameters& time) {
  FLOW_METHOD(MCaptureThreadKeskD, "ThreadFunction");
  CComPtr<DITemperature> temperatureOf;
  // An image without this interface is passed on without a temperature; the frequency below is
  // handled the same way.
  if (SUCCEEDED(image->QueryInterface(IID_DITemperature, reinterpret_cast<void**>(&temperatureOf)))) {
    temperatureOf->SetTemperature(temperature);
  }
  CComPtr<DIFrequency> frequencyOf;
  if (SUCCEEDED(image->QueryInterface(IID_DIFrequency, reinterpret_cast<void**>(&frequencyOf)))) {
    frequencyOf->SetFrequency(frameRate);
  }
  if (!m_hardwareSettings) FLOW_THROW_ERROR("NotInitialised");
  CComPtr<IScanImageAccess> access;
  if (FAILED(image->QueryInterface(IID_IScanImageAccess, reinterpret_cast<void**>(&access)))) return;
  MScanImage& scan = *access->GetScanImage();
  // A copy per image, so a later reload leaves frames already handed over as they were.
  scan.DynamicSettings = m_dynamicSettings;
  scan.CaptureTimeParameters = time;
  // The sensor's rows run along the buffer lines; CCD orientation 1 mirrors both directions.
  scan.SetOrientation(1, m_hardwareSettings->GetOrientation() == 1);
  scan.MaxU = 1280;
  scan.MaxV = 1024;
}
