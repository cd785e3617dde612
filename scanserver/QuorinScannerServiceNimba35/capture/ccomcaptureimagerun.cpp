#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"

#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kUnit[] = _T("CoMCaptureImageRun");
const TCHAR kFinalConstruct[] = _T("CCoMCaptureImageRun::FinalConstruct()");
const TCHAR kStart[] = _T("CCoMCaptureImageRun::Start(DICookie **pCaptureImageCookie)");
const TCHAR kStop[] = _T("CCoMCaptureImageRun::Stop(DICookie *pCaptureImageCookie)");
const TCHAR kStopD[] = _T("CCoMCaptureImageRun::Stop()");
const TCHAR kEnter[] =
    _T("CCoMCaptureImageRun::EnterScannerControl(DICoMScannerControl *ScannerControl)");
const TCHAR kLeave[] = _T("CCoMCaptureImageRun::LeaveScannerControl()");
const TCHAR kStop2[] = _T("CCoMCaptureImageRun::Stop2(POS pos)");
const TCHAR kLeave2[] = _T("CCoMCaptureImageRun::LeaveScannerControl2()");
const TCHAR kEndWith[] = _T("CCoMCaptureImageRun::EndWithCurrentFrame(long *iFrame)");
const TCHAR kNewScanImage[] = _T("CCoMCaptureImageRun::NewScanImage(DICoMScannerImage *ScanImage)");
const TCHAR kOnCaptureStopped[] = _T("CCoMCaptureImageRun::OnCaptureStopped");
const TCHAR kNoControl[] = _T("m_spScannerControl.p is NULL");

void LogError(int line, const TCHAR* location, const TCHAR* message) {
  LogServiceError(kUnit, line, location, MString(message));
}

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

CCoMCaptureImageRun::CCoMCaptureImageRun() { m_settings.mode = 0; }

HRESULT CCoMCaptureImageRun::FinalConstruct() {
  SERVICE_FLOW_SCOPE(kUnit, kFinalConstruct);
  CComObject<CCoMCapturedImageData>* data = nullptr;
  HRESULT hr = CComObject<CCoMCapturedImageData>::CreateInstance(&data);
  if (SUCCEEDED(hr)) {
    hr = data->QueryInterface(IID_DICoMCapturedImageData,
                              reinterpret_cast<void**>(&m_capturedImageData));
  }
  if (SUCCEEDED(hr)) hr = m_state.moduleEvents.Create(this);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kFinalConstruct,
                     _T("m_spCapturedImageData.CoCreateInstance(SCANNERSERVICE_CAPTUREDIMAGEDATA_")
                     _T("PROGID) returned %#08x"),
                     hr);
  }
  return hr;
}

void CCoMCaptureImageRun::FinalRelease() {
  // The sink's connection and the acquisition hold never outlive the run.
  m_state.moduleEvents.Close();
  if (m_state.holdsReady) ReleaseScannerHold(m_state.control, m_state.start);
  m_state.control.Release();
  m_capturedImageData.Release();
}

// --- DICoMCaptureImageRun --------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::Start(DICookie** cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStart);
  if (!cookie) return E_POINTER;
  CComPtr<DICoMScannerControl> control;
  {
    ObjectLock lock(this);
    if (!m_state.control || m_state.running) return E_FAIL;
    if (!m_state.holdsReady) {
      // Force-stopped: the run no longer holds the acquisition.
      LogError(__LINE__, kStart, _T("Force-stopped, so not ready: enter scanner control again"));
      return E_FAIL;
    }
    control = m_state.control;
  }
  CComPtr<DICoMCaptureImageStore> store = ImageStoreOf(control);
  if (!store) return E_FAIL;
  CComPtr<DIFrameCounter> counter;
  HRESULT hr = control->GetFrameCounter(&counter);
  if (SUCCEEDED(hr) && !counter) hr = E_POINTER;
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kStart,
                     _T("m_spScannerControl->GetFrameCounter(&spFrameCounter) returned %#08x"), hr);
    return hr;
  }
  // The wait for the next frame holds no lock, so the store goes on delivering meanwhile.
  LONG frame = -1;
  hr = counter->WaitForNextRTValue(&frame);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kStart,
                     _T("spFrameCounter->WaitForNextRTValue(&m_iStartFrame) returned %#08x"), hr);
    return hr;
  }
  ObjectLock lock(this);
  if (m_state.running) return E_FAIL;
  m_settings.startFrame = frame;
  hr = store->AddCaptureImageRun(static_cast<DICoMCaptureImageRun*>(this), cookie);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kStart,
                     _T("spCaptureImageStore->AddCaptureImageRun(static_cast<DICoMCaptureImageRun*>")
                     _T("(this), pCaptureImageCookie) returned %#08x"),
                     hr);
    return hr;
  }
  m_state.running = true;
  m_state.forceStopped = false;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::Stop(DICookie* cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStop);
  CComPtr<DICoMScannerControl> control;
  {
    ObjectLock lock(this);
    control = m_state.control;
  }
  if (!control) {
    LogError(__LINE__, kStop, kNoControl);
    return E_FAIL;
  }
  CComPtr<DICoMCaptureImageStore> store = ImageStoreOf(control);
  if (!store) return E_FAIL;
  ObjectLock lock(this);
  if (!m_state.forceStopped && m_state.running) {
    const HRESULT hr = store->RemoveImageCaptureRun(cookie);
    if (FAILED(hr)) {
      LogServiceResult(kUnit, __LINE__, kStop,
                       _T("spCaptureImageStore->RemoveImageCaptureRun(pCaptureImageCookie) ")
                       _T("returned %#08x"),
                       hr);
    } else {
      m_state.running = false;
    }
  }
  return m_state.running ? E_FAIL : S_OK;
}

HRESULT CCoMCaptureImageRun::GetCapturedImageData(DICoMCapturedImageData** data) {
  if (!data) return E_POINTER;
  ObjectLock lock(this);
  *data = m_capturedImageData;
  (*data)->AddRef();
  return S_OK;
}

HRESULT CCoMCaptureImageRun::EnterScannerControl(DICoMScannerControl* control) {
  SERVICE_FLOW_SCOPE(kUnit, kEnter);
  if (!control) {
    LogError(__LINE__, kEnter, _T("ScannerControl is NULL"));
    return E_POINTER;
  }
  bool entered = false;
  {
    ObjectLock lock(this);
    entered = m_state.control != nullptr;
  }
  // One scanner control, one event connection and one hold at a time.
  if (entered) {
    const HRESULT hr = LeaveScannerControl();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = m_state.moduleEvents.Advise(control);
  if (hr == E_NOINTERFACE) {
    LogError(__LINE__, kEnter, _T("NullPointer"));
    return hr;
  }
  if (FAILED(hr)) {
    LogError(__LINE__, kEnter, _T("DispEventAdvise"));
    return hr;
  }
  CComPtr<DICoMScannerControl2> control2;
  LONG start = -1;
  hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  if (SUCCEEDED(hr)) hr = control2->RefReady2(&start);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kEnter,
                     _T("spScannerControl2->RefReady2(&m_state.start) returned %#08x"), hr);
    m_state.moduleEvents.Unadvise();
    return hr;
  }
  ObjectLock lock(this);
  m_state.control = control;
  m_state.start = start;
  m_state.holdsReady = true;
  m_state.forceStopped = false;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::LeaveScannerControl() {
  SERVICE_FLOW_SCOPE(kUnit, kLeave);
  CComPtr<DICoMScannerControl> control;
  LONG start = -1;
  {
    ObjectLock lock(this);
    if (!m_state.control || m_state.forceStopped) return S_OK;
    if (m_state.running) {
      LogError(__LINE__, kLeave, _T("Running, so not allowed to leave scanner control"));
      return E_FAIL;
    }
    control = m_state.control;
    start = m_state.start;
  }
  if (FAILED(m_state.moduleEvents.Unadvise())) LogError(__LINE__, kLeave, _T("DispEventUnadvise"));
  // The hold is given back outside the run's lock: the scanner control takes its own first.
  const HRESULT hr = ReleaseScannerHold(control, start);
  ObjectLock lock(this);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kLeave,
                     _T("spScannerControl2->ReleaseReady2(m_state.start) returned %#08x"), hr);
    return S_OK;
  }
  m_state.holdsReady = false;
  m_state.control.Release();
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IsReady(VARIANT_BOOL* ready) {
  if (!ready) return E_POINTER;
  ObjectLock lock(this);
  *ready = AsVariantBool(m_state.control != nullptr);
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IsRunning(VARIANT_BOOL* running) {
  if (!running) return E_POINTER;
  ObjectLock lock(this);
  *running = AsVariantBool(m_state.running);
  return S_OK;
}

// --- DICaptureRunD ---------------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::GetCapturedData(IUnknown** data) {
  if (!data) return E_POINTER;
  ObjectLock lock(this);
  return m_capturedImageData->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(data));
}

HRESULT CCoMCaptureImageRun::ReadyScanner() {
  CComPtr<DICoMScannerControl> control;
  const HRESULT hr = CreateScannerControl(&control);
  return FAILED(hr) ? hr : EnterScannerControl(control);
}

HRESULT CCoMCaptureImageRun::FinishScanner() { return LeaveScannerControl(); }

HRESULT CCoMCaptureImageRun::Start(IUnknown** cookie) {
  if (!cookie) return E_POINTER;
  DICookie* issued = nullptr;
  const HRESULT hr = Start(&issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureImageRun::Stop(IUnknown* cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStopD);
  if (!cookie) {
    LogError(__LINE__, kStopD, _T("pCaptureCookie is NULL"));
    return E_FAIL;
  }
  CComPtr<DICookie> asCookie;
  const HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  return FAILED(hr) ? hr : Stop(asCookie.p);
}

// --- DICaptureImageSettings ------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::Put(LONG& field, LONG value) {
  ObjectLock lock(this);
  field = value;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::Get(const LONG& field, LONG* value) {
  if (!value) return E_POINTER;
  ObjectLock lock(this);
  *value = field;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IsCriticalScan(VARIANT_BOOL* critical) {
  if (!critical) return E_POINTER;
  *critical = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::put_NumScanLines(LONG count) { return Put(m_settings.quota[0], count); }
HRESULT CCoMCaptureImageRun::get_NumScanLines(LONG* count) { return Get(m_settings.quota[0], count); }
HRESULT CCoMCaptureImageRun::put_Mode(LONG mode) { return Put(m_settings.mode, mode); }
HRESULT CCoMCaptureImageRun::get_Mode(LONG* mode) { return Get(m_settings.mode, mode); }
HRESULT CCoMCaptureImageRun::put_TriggerMode(LONG mode) { return Put(m_settings.triggerMode, mode); }
HRESULT CCoMCaptureImageRun::get_TriggerMode(LONG* mode) { return Get(m_settings.triggerMode, mode); }
HRESULT CCoMCaptureImageRun::put_TriggerFrequency(LONG frequency) {
  return Put(m_settings.triggerFrequency, frequency);
}
HRESULT CCoMCaptureImageRun::get_TriggerFrequency(LONG* frequency) {
  return Get(m_settings.triggerFrequency, frequency);
}
HRESULT CCoMCaptureImageRun::put_StartFrame(LONG frame) { return Put(m_settings.startFrame, frame); }
HRESULT CCoMCaptureImageRun::get_StartFrame(LONG* frame) { return Get(m_settings.startFrame, frame); }
HRESULT CCoMCaptureImageRun::put_EndFrame(LONG frame) { return Put(m_settings.endFrame, frame); }
HRESULT CCoMCaptureImageRun::get_EndFrame(LONG* frame) { return Get(m_settings.endFrame, frame); }

HRESULT CCoMCaptureImageRun::IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  ObjectLock lock(this);
  *valid = AsVariantBool(m_settings.IsFrameValid(frame, numCaptured));
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IncrementNumScanLines(LONG count) {
  ObjectLock lock(this);
  MCaptureSettings::Increment(m_settings.quota[0], count);
  return S_OK;
}

HRESULT CCoMCaptureImageRun::EndWithCurrentFrame(LONG* frame) {
  SERVICE_FLOW_SCOPE(kUnit, kEndWith);
  if (!frame) return E_POINTER;
  ObjectLock lock(this);
  if (!m_state.control) {
    LogError(__LINE__, kEndWith, kNoControl);
    return E_FAIL;
  }
  CComPtr<DIFrameCounter> counter;
  HRESULT hr = m_state.control->GetFrameCounter(&counter);
  if (SUCCEEDED(hr) && !counter) hr = E_POINTER;
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kEndWith,
                     _T("m_spScannerControl->GetFrameCounter(&spFrameCounter) returned %#08x"), hr);
    return hr;
  }
  LONG current = -1;
  hr = counter->GetCurrentValue(&current);
  if (FAILED(hr)) {
    LogServiceResult(kUnit, __LINE__, kEndWith,
                     _T("spFrameCounter->GetCurrentValue(&m_iEndFrame) returned %#08x"), hr);
    *frame = -1;
    return hr;
  }
  m_settings.endFrame = current;
  *frame = current;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::put_NumScanImagesForChannel(LONG channel, LONG count) {
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  return Put(m_settings.quota[channel], count);
}

HRESULT CCoMCaptureImageRun::get_NumScanImagesForChannel(LONG channel, LONG* count) {
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  return Get(m_settings.quota[channel], count);
}

HRESULT CCoMCaptureImageRun::SetNumScanImagesForAllChannels(LONG count) {
  ObjectLock lock(this);
  for (LONG& quota : m_settings.quota) quota = count;
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IncrementNumScanImagesForChannel(LONG channel, LONG count) {
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  ObjectLock lock(this);
  MCaptureSettings::Increment(m_settings.quota[channel], count);
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IncrementNumScanImagesForAllChannels(LONG count) {
  ObjectLock lock(this);
  for (LONG& quota : m_settings.quota) MCaptureSettings::Increment(quota, count);
  return S_OK;
}

HRESULT CCoMCaptureImageRun::ForceStop(LONG /*pos*/) {
  // The registration goes by the run's own identity, never by a position a caller names, and
  // the hold is given back once, outside the run's lock.
  CComPtr<DICoMScannerControl> control;
  bool running = false;
  bool holds = false;
  LONG start = -1;
  {
    ObjectLock lock(this);
    m_state.forceStopped = true;
    control = m_state.control;
    running = m_state.running;
    holds = m_state.holdsReady;
    start = m_state.start;
    m_state.holdsReady = false;
  }
  {
    SERVICE_FLOW_SCOPE(kUnit, kStop2);
    if (!control) {
      LogError(__LINE__, kStop2, kNoControl);
    } else if (running) {
      CComPtr<ICaptureImageStoreRemoval> store;
      CComPtr<DICoMCaptureImageStore> imageStore = ImageStoreOf(control);
      if (!imageStore || FAILED(imageStore->QueryInterface(IID_ICaptureImageStoreRemoval,
                                                           reinterpret_cast<void**>(&store)))) {
        LogError(__LINE__, kStop2, _T("spCaptureImageStore.p is NULL"));
      } else {
        const HRESULT hr = store->RemoveCaptureImageRun(static_cast<DICaptureImageStoreElement*>(this));
        if (FAILED(hr)) {
          LogServiceResult(kUnit, __LINE__, kStop2,
                           _T("spStore->RemoveCaptureImageRun(pos) returned %#08x"), hr);
        } else {
          ObjectLock lock(this);
          m_state.running = false;
        }
      }
    }
  }
  HRESULT result = S_OK;
  if (control) {
    SERVICE_FLOW_SCOPE(kUnit, kLeave2);
    result = m_state.moduleEvents.Unadvise();
    if (FAILED(result)) LogError(__LINE__, kLeave2, _T("DispEventUnadvise"));
    if (holds) {
      const HRESULT hr = ReleaseScannerHold(control, start);
      if (FAILED(hr)) {
        LogServiceResult(kUnit, __LINE__, kLeave2,
                         _T("spScannerControl2->ReleaseReady2(m_state.start) returned %#08x"),
                         hr);
      }
    }
  }
  ObjectLock lock(this);
  FireEvent(ConnectionPointInterface(), DISPID_OnStopped, {});
  return result;
}

// --- DICaptureImageStoreElement --------------------------------------------------------------

HRESULT CCoMCaptureImageRun::NewScanImage(DICoMScannerImage* image) {
  SERVICE_FLOW_SCOPE(kUnit, kNewScanImage);
  if (!image) {
    LogError(__LINE__, kNewScanImage, _T("ScanImage is NULL"));
    return E_POINTER;
  }
  ObjectLock lock(this);
  LONG frame = -1;
  const HRESULT read = image->GetFrameNumber(&frame);
  if (FAILED(read)) {
    LogServiceResult(kUnit, __LINE__, kNewScanImage,
                     _T("spImage->GetFrameNumber(&iFrame) returned %#08x"), read);
  }
  const RejectionType type = m_settings.TestFrame(frame, 0, m_nImagesAccepted);
  if (type == kAccepted) {
    ++m_nImagesAccepted;
    const HRESULT hr = m_capturedImageData->AddImage(image);
    FireEvent(ConnectionPointInterface(), DISPID_OnImageAccepted,
              {LongArgument(frame), LongArgument(m_nImagesAccepted)});
    return hr;
  }
  MString message;
  message.Format(_T("Frame not valid: RejectType == %d"), static_cast<int>(type));
  LogServiceWarning(kUnit, __LINE__, kNewScanImage, message);
  FireEvent(ConnectionPointInterface(), DISPID_OnImageRejected,
            {LongArgument(frame), LongArgument(type)});
  return kScanItemRejected;
}

HRESULT CCoMCaptureImageRun::OnCaptureStopped() {
  SERVICE_FLOW_SCOPE(kUnit, kOnCaptureStopped);
  return LeaveScannerControl();
}

// --- Helpers ---------------------------------------------------------------------------------

CComPtr<DICoMCaptureImageStore> CCoMCaptureImageRun::ImageStoreOf(DICoMScannerControl* control) {
  CComPtr<DICoMScannerControl2> control2;
  CComPtr<IUnknown> store;
  CComPtr<DICoMCaptureImageStore> imageStore;
  if (SUCCEEDED(control->QueryInterface(IID_DICoMScannerControl2,
                                        reinterpret_cast<void**>(&control2))) &&
      SUCCEEDED(control2->GetCaptureImageStore(&store)) && store) {
    store->QueryInterface(IID_DICoMCaptureImageStore, reinterpret_cast<void**>(&imageStore));
  }
  return imageStore;
}
