// The scanner module's acquisition: starting and stopping capture, the laser that fits the
// connected scanner, and the hand-over of images and scan lines to the capture stores.
#include <memory>

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/acquisition/linestripepool.h"
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"
#include "scanserver/KeskDscanner/images/ccomscannerlinekeskd.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/module/moduleerrors.h"

using scannermodule::AtBoundary;
using scannermodule::Check;
using scannermodule::Raise;

namespace {

// The kind of a line. The same value first asks the store whether it wants such lines and is later
// written into the line as its point type, so both uses must agree.
constexpr LONG kPixelStripe = 0;
constexpr LONG kScanStripe = 1;

}  // namespace

// Decides which of two laser classes ActivateLaser creates. A new scanner type that is not added
// here gets the class without channels.
bool CCoMScannerModuleKeskD::HasLaserChannels(LONG type) {
  return type == 2 || type == 4 || type == 16 || type == 17 || type == 18 || type == 22 || type == 23;
}

// ---- Capture ----

HRESULT CCoMScannerModuleKeskD::StartAcquisition() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "StartAcquisition");
  return AtBoundary(_T("StartAcquisition"), IID_DIScannerModule, [this] {
    // Taken inside the boundary, so a raised chain unlocks it while unwinding, before the error is
    // turned into an HRESULT.
    MMutexLock lock(m_lock);
    StartAcquisitionLocked();
  });
}

// The caller must hold m_lock. The image size is checked before anything is changed, so a grabber
// without a valid size leaves a running capture as it was.
void CCoMScannerModuleKeskD::StartAcquisitionLocked() {
  const TCHAR* const op = _T("StartAcquisition");
  LONG width = 0;
  LONG height = 0;
  if (!m_imageGrabber) Raise(op, _T("GetExpectedImageSize"), E_POINTER);
  Check(m_imageGrabber->GetExpectedImageSize(&width, &height), m_imageGrabber, op, _T("GetExpectedImageSize"));
  if (width == 0 || height == 0) Raise(op, _T("InvalidImageSize"));
  // A restart stops the running capture thread and gives the pool back first, so that the pool
  // never holds more than one set of images.
  StopCaptureThread();
  m_imageBuffer.Clear();
  if (!m_imageBuffer.InitialiseImageList(width, height)) Raise(op, _T("InitialiseImageList"));
  // Stays outside the try block: if the grabber does not start, there is no capture to roll back.
  // From here on an error must stop the grabber again.
  Check(m_imageGrabber->StartCapture(), m_imageGrabber, op, _T("StartCapture"));
  try {
    CComQIPtr<IFOVCalibrationAccess> calibration(m_calibration.p);
    if (!calibration) Raise(op, _T("ToFOVCalibrationKeskD"));
    MScannerProperties hardwareSettings;
    calibration->GetHardwareSettings(hardwareSettings);
    CComQIPtr<DICoKeskDstsCapture> capture(m_imageGrabber.p);
    if (!capture) Raise(op, _T("QueryCaptureSettings"));
    double frameRate = 0;
    Check(capture->GetFrameRate(&frameRate), capture, op, _T("GetFrameRate"));
    // The rate is passed in tenths and cut, not rounded: 29.97 becomes 299.7 and then 299. The
    // settings must be in place before the thread starts.
    m_captureThread->SetHardwareSettings(hardwareSettings, static_cast<LONG>(frameRate * 10));
    m_captureThread->Start();
  } catch (const MException&) {
    RollBackAcquisition();
    throw;
  }
}

void CCoMScannerModuleKeskD::StopCaptureThread() {
  // Unlike StopAcquisition, this fires the event only if a capture was really running, so a first
  // start does not announce a stop.
  if (m_captureThread && m_captureThread->IsActive()) {
    m_captureThread->Stop();
    FireCaptureStopped();
  }
}

void CCoMScannerModuleKeskD::RollBackAcquisition() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "RollBackAcquisition");
  // Runs while another error is being handled. A failure here is only noted in the flow log, so
  // that the caller gets the error that caused the rollback.
  if (FAILED(m_imageGrabber->StopCapture())) FLOW_DISMISSED();
  m_imageBuffer.Clear();
}

HRESULT CCoMScannerModuleKeskD::StopAcquisition() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "StopAcquisition");
  return AtBoundary(_T("StopAcquisition"), IID_DIScannerModule, [this] {
    const TCHAR* const op = _T("StopAcquisition");
    MMutexLock lock(m_lock);
    // The thread must end before the grabber is stopped and the buffer cleared, since it works
    // with both. The thread does not exist before Initialize, and the stop event is fired in that
    // case too.
    if (m_captureThread) m_captureThread->Stop();
    FireCaptureStopped();
    if (!m_imageGrabber) Raise(op, _T("StopCapture"), E_POINTER);
    Check(m_imageGrabber->StopCapture(), m_imageGrabber, op, _T("StopCapture"));
    if (!m_imageBuffer.Clear()) Raise(op, _T("ClearBuffer"));
    // Reached only when every step before it succeeded; an error above leaves the conversion
    // settings unsignalled.
    SignalReloadConversionSettings();
  });
}

// Stops only the grabber; the capture thread and the image buffer are left alone. An error goes to
// the boundary in the calibration sink, which returns it to the event source.
void CCoMScannerModuleKeskD::OnCalibrationWillBeChanged() {
  if (!m_imageGrabber) return;
  Check(m_imageGrabber->StopCapture(), m_imageGrabber, _T("OnCalibrationWillBeChanged"), _T("StopCapture"));
}

void CCoMScannerModuleKeskD::OnPowerSwitched(VARIANT_BOOL up) {
  // Only power-up needs work, because the devices get their settings while powered. Switching off
  // changes nothing here.
  if (up == VARIANT_TRUE) ConfigureScanner();
}

LONG CCoMScannerModuleKeskD::GetLastReceivedFrameNumber() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "GetLastReceivedFrameNumber");
  const TCHAR* const op = _T("GetLastReceivedFrameNumber");
  CComPtr<DICoKeskDImageGrabber> grabber;
  // Asks the sensor for the grabber instead of using m_imageGrabber, so the call depends only on
  // m_sensor being set.
  scannermodule::Query(m_sensor, grabber, op, _T("QueryImageGrabber"));
  LONG validity = 0;
  LONG counter = -1;
  LONG marker = -1;
  LONG time = -1;
  LONG trigger = -1;
  Check(grabber->GetFrameInfo(&validity, &counter, &marker, &time, &trigger, VARIANT_FALSE), grabber, op,
        _T("GetFrameInfo"));
  // The counter has to pass two tests: the grabber must mark it as valid, and it must differ from
  // the preset -1, which is what remains if the call did not fill it in.
  if ((validity & M_GFIV_IMAGE_CNT) == 0) Raise(op, _T("ImageCounterMarkedInvalid"));
  if (counter == -1) Raise(op, _T("ImageCounterInvalid"));
  return counter;
}

// ---- Laser ----

void CCoMScannerModuleKeskD::ActivateLaser(const MScannerProperties& hardwareSettings) {
  const TCHAR* const op = _T("ActivateLaser");
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMScannerModuleKeskD::ActivateLaser"), _T(__FILE__), __LINE__);
  const LONG type = hardwareSettings.GetScannerType();
  if (!hardwareSettings.IsDigitalType()) Raise(op, _T("BadCalibrationMapType"));
  // Type 25 is logged as an error but not refused. It is not in HasLaserChannels, so it goes on to
  // get the laser without channels.
  if (type == 25) {
    LogDriverRecord(MLogError, _T(__FILE__), __LINE__, _T("CCoMScannerModuleKeskD::ActivateLaser"),
                    _T("KeskDx scanner contains pre-release calibration map. Please contact technical "
                       "support to obtain a correct calibration map."));
  }
  MMutexLock lock(m_lock);
  // Connecting again with the same scanner type keeps the laser object, so references that clients
  // got from GetLaser stay current. Both conditions count: if creation below fails, the type is
  // already stored but m_laser is empty, and the next call tries again.
  if (m_laser && m_laserScannerType == type) return;
  m_laserScannerType = type;
  if (m_laser) {
    // Clients may still hold the old laser, so releasing it here need not destroy it. It is
    // therefore deactivated explicitly before the new one takes over.
    if (CComQIPtr<ILaserActivation> old{m_laser.p}) old->SetActivated(false);
    m_laser.Release();
  }
  const bool channels = HasLaserChannels(type);
  scannermodule::Create(channels ? kLaserKeskD2ProgId : kLaserKeskDProgId, m_laser, op,
                        channels ? _T("CreateCoMLaserKeskD2") : _T("CreateCoMLaserKeskD"));
  // The laser gets its server before it is activated, so it does not become active without a
  // sensor to talk to.
  Check(m_laser->put_KeskDServer(m_sensorUnknown), m_laser, op, _T("PutKeskDServer"));
  if (CComQIPtr<ILaserActivation> activation{m_laser.p}) activation->SetActivated(true);
}

// ---- Capture stores ----

void CCoMScannerModuleKeskD::SetStore(IUnknown* store, CComPtr<DICaptureStoreD>& member, const TCHAR* op,
                                      const TCHAR* queryError) {
  if (store == nullptr) Raise(op, _T("ArgumentNull"));
  // The old store goes before the query, because the query writes straight into the member and
  // would otherwise lose the old reference. After a failed query no store is set; a null argument
  // keeps the old one.
  member.Release();
  const HRESULT hr = store->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&member));
  if (FAILED(hr)) Raise(op, queryError, hr);
}

HRESULT CCoMScannerModuleKeskD::GetStore(const CComPtr<DICaptureStoreD>& member, const TCHAR* op,
                                         IUnknown** out) {
  return AtBoundary(op, IID_DIScannerModule, [&] {
    if (out == nullptr) Raise(op, _T("ArgumentNull"));
    *out = member.p;
    // COM leaves the caller to release the result, so it needs a reference of its own. A store
    // that was never set is no error here: the call succeeds with null.
    if (*out != nullptr) (*out)->AddRef();
  });
}

HRESULT CCoMScannerModuleKeskD::put_CaptureStore(IUnknown* store) {
  return AtBoundary(_T("put_CaptureStore"), IID_DIScannerModule,
                    [&] { SetStore(store, m_captureStore, _T("put_CaptureStore"), _T("QueryCaptureStore")); });
}

HRESULT CCoMScannerModuleKeskD::put_CaptureImageStore(IUnknown* store) {
  return AtBoundary(_T("put_CaptureImageStore"), IID_DIScannerModule,
                    [&] {
    SetStore(store, m_captureImageStore, _T("put_CaptureImageStore"), _T("QueryCaptureImageStore"));
  });
}

HRESULT CCoMScannerModuleKeskD::get_CaptureStore(IUnknown** store) {
  return GetStore(m_captureStore, _T("get_CaptureStore"), store);
}

HRESULT CCoMScannerModuleKeskD::get_CaptureImageStore(IUnknown** store) {
  return GetStore(m_captureImageStore, _T("get_CaptureImageStore"), store);
}

void CCoMScannerModuleKeskD::AddNewImageToCaptureStore(const MScanImage& image) {
  const TCHAR* const op = _T("AddNewImageToCaptureStore");
  if (!m_captureImageStore) Raise(op, _T("NoCaptureImageStore"));
  LONG runs = 0;
  Check(m_captureImageStore->GetNumCaptureRun(&runs), m_captureImageStore, op, _T("GetNumCaptureRun"));
  // Without a capture run in the store the image is dropped silently, before an image object is
  // created for it.
  if (runs <= 0) return;
  // Each image gets a new object and is copied into it, so what the store receives does not depend
  // on the caller's image.
  CComPtr<DICoMScannerImage> object;
  scannermodule::Create(kScannerImageMProgId, object, op, _T("CreateScannerImage"));
  CComQIPtr<IScanImageAccess> access(object.p);
  if (!access) Raise(op, _T("ToScannerImage"));
  *access->GetScanImage() = image;
  Check(m_captureImageStore->AddDataElement(object), m_captureImageStore, op, _T("AddDataElement"));
}

namespace {

// The line object behind a new scan line, by its class.
CCoMScannerLineKeskD* LineObject(DICoMScannerLine* line) {
  // Gives null for an object of another class, such as a COM proxy; the callers turn that into an
  // error or test for it before use.
  return dynamic_cast<CCoMScannerLineKeskD*>(line);
}

}  // namespace

void CCoMScannerModuleKeskD::CreateLine(CComPtr<DICoMScannerLine>& line, const TCHAR* op) {
  line.Release();
  HRESULT hr = S_OK;
  // If the lookup fails the factory stays empty, so the next line tries again instead of keeping
  // the failure.
  if (!m_lineFactory) {
    CLSID clsid{};
    hr = CLSIDFromProgID(kScannerLineKeskDProgId, &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoGetClassObject(clsid, CLSCTX_ALL, nullptr, __uuidof(IClassFactory),
                            reinterpret_cast<void**>(&m_lineFactory));
    }
  }
  if (SUCCEEDED(hr)) {
    hr = m_lineFactory->CreateInstance(nullptr, __uuidof(DICoMScannerLine), reinterpret_cast<void**>(&line));
  }
  if (FAILED(hr)) Raise(op, _T("CreateScannerLine"), hr);
}

void CCoMScannerModuleKeskD::AddNewPixelStripeCopyToCaptureStore(const MScanStripePixel& stripe) {
  const TCHAR* const op = _T("AddNewPixelStripeCopyToCaptureStore");
  if (!m_captureStore) Raise(op, _T("NoCaptureStore"));
  VARIANT_BOOL wanted = VARIANT_FALSE;
  // The store is asked first, so an unwanted stripe costs neither a new line nor a copy.
  Check(m_captureStore->AddDataElementsOfType(kPixelStripe, &wanted), m_captureStore, op,
        _T("AddDataElementsOfType"));
  if (wanted != VARIANT_TRUE) return;
  CComPtr<DICoMScannerLine> line;
  CreateLine(line, op);
  CCoMScannerLineKeskD* object = LineObject(line);
  if (object == nullptr || object->GetScanStripe() == nullptr) Raise(op, _T("ToScannerLineKeskD"));
  MScanStripe2D& lineStripe = *object->GetScanStripe();
  // Read before SetFromPixels and written back after it, so the line keeps the frequency it was
  // created with.
  const double frequency = lineStripe.GetFrequency();  // the pixel stripe's is not taken
  lineStripe.SetFromPixels(stripe);
  lineStripe.SetFrequency(frequency);
  // The type is set before the hand-over, so the store already sees the right kind when the line
  // arrives.
  Check(line->put_PointType(kPixelStripe), line, op, _T("PutPointType"));
  Check(m_captureStore->AddDataElement(line), m_captureStore, op, _T("AddDataElement"));
}

void CCoMScannerModuleKeskD::AddNewScanStripeToCaptureStore(MScanStripe2D* stripe, bool realTime) {
  const TCHAR* const op = _T("AddNewScanStripeToCaptureStore");
  // Takes ownership at once, ahead of every check, so the stripe is given back on each early
  // return and each raise. The caller must not use or free it after this call, whatever the
  // outcome.
  LineStripePtr owned(stripe);
  if (!owned) Raise(op, _T("ArgumentNull"));
  if (!m_captureStore) Raise(op, _T("NoCaptureStore"));
  VARIANT_BOOL wanted = VARIANT_FALSE;
  Check(m_captureStore->AddDataElementsOfType(kScanStripe, &wanted), m_captureStore, op,
        _T("AddDataElementsOfType"));
  if (wanted != VARIANT_TRUE) return;
  CComPtr<DICoMScannerLine> line;
  CreateLine(line, op);
  // The flag is optional: a line without this interface is still delivered, just without the mark.
  if (CComQIPtr<DIScannerLineRealTime> realTimeLine{line.p})
    realTimeLine->put_RealTimeData(realTime ? VARIANT_TRUE : VARIANT_FALSE);
  CCoMScannerLineKeskD* object = LineObject(line);
  if (object == nullptr) Raise(op, _T("ToScannerLineKeskD"));
  if (!object->SetScanStripe(owned.get())) Raise(op, _T("SetScanStripe"));
  // SetScanStripe succeeded, so the line now owns the stripe. Letting go earlier would leak it
  // when that call fails, and not letting go would free it twice.
  owned.release();
  Check(line->put_PointType(kScanStripe), line, op, _T("PutPointType"));
  Check(m_captureStore->AddDataElement(line), m_captureStore, op, _T("AddDataElement"));
}
