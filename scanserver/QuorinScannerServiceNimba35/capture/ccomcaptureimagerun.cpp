/*
 * Puts the COM interfaces of a capture run on top of m_core, which holds the settings and the
 * ready and running state. Client calls go to the core, and Report turns the step at which they
 * failed into a log record and an HRESULT. In the other direction, GetStore, Register and
 * Unregister carry out the store calls on the scanner's image store. Once registered, the run gets
 * its images through NewScanImage, which tests them against the settings, counts the accepted ones
 * and adds them to m_capturedImageData. Events are fired without the run's object lock held here.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagerun.h"

#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturedimagedata.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/eventfiring.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

namespace {

const TCHAR kUnit[] = _T("CoMCaptureImageRun");
// The location names double as lookup keys: Report compares their addresses, not their text, so a
// caller must pass one of these arrays and not an equal literal.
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
const TCHAR kRefReady2[] = _T("spScannerControl2->RefReady2(&m_nCaptureThreadID) returned %#08x");
const TCHAR kReleaseReady2[] =
    _T("spScannerControl2->ReleaseReady2(m_nCaptureThreadID) returned %#08x");
const TCHAR kGetFrameCounter[] =
    _T("m_spScannerControl->GetFrameCounter(&spFrameCounter) returned %#08x");

// The record each failed step of a run operation writes, by location; a step without a row
// writes none. A message with a placeholder takes the failed call's result.
struct FailureRecord {
  const TCHAR* location;
  RunStep step;
  const TCHAR* message;
};
// Each location and step pair has one row, and the search stops at the first match. The
// kQueryScannerControl2 rows reuse the message of the RefReady2 or ReleaseReady2 call the query
// was made for, so the code logged there is the query's.
const FailureRecord kRecords[] = {
    {kStart, RunStep::kGetFrameCounter, kGetFrameCounter},
    {kStart, RunStep::kWaitForNextRTValue,
     _T("spFrameCounter->WaitForNextRTValue(&m_iStartFrame) returned %#08x")},
    {kStart, RunStep::kAddCaptureRun,
     _T("spCaptureImageStore->AddCaptureImageRun(static_cast<DICoMCaptureImageRun*>(this), ")
     _T("pCaptureImageCookie) returned %#08x")},
    {kStart, RunStep::kNoScannerModule, _T("NullPointer")},
    {kStart, RunStep::kDispEventAdvise, _T("DispEventAdvise")},
    {kStart, RunStep::kQueryScannerControl2, kRefReady2},
    {kStart, RunStep::kRefReady2, kRefReady2},
    {kStop, RunStep::kNotReady, kNoControl},
    {kStop, RunStep::kRemoveCaptureRun,
     _T("spCaptureImageStore->RemoveImageCaptureRun(pCaptureImageCookie) returned %#08x")},
    {kEnter, RunStep::kArgumentNull, _T("ScannerControl is NULL")},
    {kEnter, RunStep::kRunning, _T("Running, so not allowed to leave scanner control")},
    {kEnter, RunStep::kNoScannerModule, _T("NullPointer")},
    {kEnter, RunStep::kDispEventAdvise, _T("DispEventAdvise")},
    {kEnter, RunStep::kQueryScannerControl2, kRefReady2},
    {kEnter, RunStep::kRefReady2, kRefReady2},
    {kEnter, RunStep::kDispEventUnadvise, _T("DispEventUnadvise")},
    {kEnter, RunStep::kReleaseReady2, kReleaseReady2},
    {kLeave, RunStep::kRunning, _T("Running, so not allowed to leave scanner control")},
    {kLeave, RunStep::kDispEventUnadvise, _T("DispEventUnadvise")},
    {kLeave, RunStep::kQueryScannerControl2, kReleaseReady2},
    {kLeave, RunStep::kReleaseReady2, kReleaseReady2},
    {kStop2, RunStep::kNotReady, kNoControl},
    {kStop2, RunStep::kGetCaptureStore, _T("spCaptureImageStore.p is NULL")},
    {kStop2, RunStep::kRemoveCaptureRun, _T("spStore->RemoveCaptureImageRun(pos) returned %#08x")},
    {kLeave2, RunStep::kDispEventUnadvise, _T("DispEventUnadvise")},
    {kLeave2, RunStep::kQueryScannerControl2, kReleaseReady2},
    {kLeave2, RunStep::kReleaseReady2, kReleaseReady2},
    {kEndWith, RunStep::kNotReady, kNoControl},
    {kEndWith, RunStep::kGetFrameCounter, kGetFrameCounter},
    {kEndWith, RunStep::kGetCurrentValue,
     _T("spFrameCounter->GetCurrentValue(&m_iEndFrame) returned %#08x")},
};

void LogError(int line, const TCHAR* location, const TCHAR* message) {
  LogServiceError(kUnit, line, location, MString(message));
}

// Writes the record of a failed step at location; the operation's result: S_OK on success,
// the failed call's result, E_POINTER for a null argument, E_FAIL for another refusal.
HRESULT Report(int line, const TCHAR* location, const MRunResult& result) {
  if (!result.Failed()) return S_OK;
  for (const FailureRecord& record : kRecords) {
    if (record.location != location || record.step != result.step) continue;
    // The placeholder in the text picks the writer, so a new message needs %#08x exactly when the
    // result code should appear in the log.
    if (MString(record.message).Find(_T("%#08x")) >= 0) {
      LogServiceResult(kUnit, line, location, record.message, result.hr);
    } else {
      LogError(line, location, record.message);
    }
    break;
  }
  // Reached with or without a matching row, so a step that logs nothing still fails the operation.
  // A refusal whose hr is not itself a failure code must not leave as success: it becomes
  // E_POINTER or E_FAIL.
  if (FAILED(result.hr)) return result.hr;
  return result.step == RunStep::kArgumentNull ? E_POINTER : E_FAIL;
}

// VARIANT_TRUE is -1, so storing a C++ bool directly would give 1, which a comparison with
// VARIANT_TRUE misses.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

CCoMCaptureImageRun::CCoMCaptureImageRun() : m_core(*this, *this) {
  m_core.Put(&MCaptureSettings::mode, 0);
}

HRESULT CCoMCaptureImageRun::FinalConstruct() {
  SERVICE_FLOW_SCOPE(kUnit, kFinalConstruct);
  CComObject<CCoMCapturedImageData>* data = nullptr;
  HRESULT hr = CComObject<CCoMCapturedImageData>::CreateInstance(&data);
  if (SUCCEEDED(hr)) {
    // data is only a raw pointer; the reference that keeps the buffer alive is the one
    // QueryInterface puts into m_capturedImageData.
    hr = data->QueryInterface(IID_DICoMCapturedImageData,
                              reinterpret_cast<void**>(&m_capturedImageData));
  }
  if (SUCCEEDED(hr)) hr = m_core.Create(this);
  if (FAILED(hr)) {
    // One record serves all three steps above: creating the buffer, querying it and creating the
    // core.
    LogServiceResult(kUnit, __LINE__, kFinalConstruct,
                     _T("m_spCapturedImageData.CoCreateInstance(SCANNERSERVICE_CAPTUREDIMAGEDATA_")
                     _T("PROGID) returned %#08x"),
                     hr);
  }
  return hr;
}

void CCoMCaptureImageRun::FinalRelease() {
  // The sink's connection and the acquisition hold never outlive the run.
  m_core.Close();
  // NewScanImage and the two getters use this pointer without a null test, so it has to stay set
  // from FinalConstruct until the core is closed.
  m_capturedImageData.Release();
}

// --- DICoMCaptureImageRun --------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::Start(DICookie** cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStart);
  return Report(__LINE__, kStart, m_core.Start(cookie));
}

HRESULT CCoMCaptureImageRun::Stop(DICookie* cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStop);
  const MRunResult result = m_core.Stop(cookie);
  // The record gets the removal's own result code, while the caller gets a plain E_FAIL for that
  // step. Other failures return what Report made of them.
  const HRESULT hr = Report(__LINE__, kStop, result);
  return result.step == RunStep::kRemoveCaptureRun ? E_FAIL : hr;  // still running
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
  // A null control is left to the core: its kArgumentNull step is logged here and, when it carries
  // no failure code, returned as E_POINTER.
  return Report(__LINE__, kEnter, m_core.Enter(control));
}

HRESULT CCoMCaptureImageRun::LeaveScannerControl() {
  SERVICE_FLOW_SCOPE(kUnit, kLeave);
  // FinishScanner and OnCaptureStopped come through here too, so a refusal while running or a
  // failed release is handled alike for all three.
  const MRunResult result = m_core.Leave();
  const HRESULT hr = Report(__LINE__, kLeave, result);
  return result.step == RunStep::kReleaseReady2 ? S_OK : hr;  // a failed release is only logged
}

HRESULT CCoMCaptureImageRun::IsReady(VARIANT_BOOL* ready) {
  if (!ready) return E_POINTER;
  *ready = AsVariantBool(m_core.IsReady());
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IsRunning(VARIANT_BOOL* running) {
  if (!running) return E_POINTER;
  *running = AsVariantBool(m_core.IsRunning());
  return S_OK;
}

// --- DICaptureRunD ---------------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::GetCapturedData(IUnknown** data) {
  if (!data) return E_POINTER;
  ObjectLock lock(this);
  // QueryInterface adds the caller's reference itself, so no AddRef follows as in
  // GetCapturedImageData.
  return m_capturedImageData->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(data));
}

HRESULT CCoMCaptureImageRun::ReadyScanner() {
  CComPtr<DICoMScannerControl> control;
  // For a client without a scanner control of its own: one is created here and entered like a
  // client's. If creation fails, its code is returned and the run is not touched.
  const HRESULT hr = CreateScannerControl(&control);
  return FAILED(hr) ? hr : EnterScannerControl(control);
}

HRESULT CCoMCaptureImageRun::FinishScanner() { return LeaveScannerControl(); }

HRESULT CCoMCaptureImageRun::Start(IUnknown** cookie) {
  if (!cookie) return E_POINTER;
  DICookie* issued = nullptr;
  // The DICookie** argument selects the typed overload, so this does not call itself. issued
  // starts as null, and whatever reference Start puts there passes to the caller unchanged,
  // without a further AddRef.
  const HRESULT hr = Start(&issued);
  *cookie = issued;
  return hr;
}

HRESULT CCoMCaptureImageRun::Stop(IUnknown* cookie) {
  SERVICE_FLOW_SCOPE(kUnit, kStopD);
  // A null cookie ends here with E_FAIL, not E_POINTER, and never reaches the typed Stop.
  if (!cookie) {
    LogError(__LINE__, kStopD, _T("pCaptureCookie is NULL"));
    return E_FAIL;
  }
  CComPtr<DICookie> asCookie;
  const HRESULT hr = cookie->QueryInterface(IID_DICookie, reinterpret_cast<void**>(&asCookie));
  return FAILED(hr) ? hr : Stop(asCookie.p);
}

// --- DICaptureImageSettings ------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::IsCriticalScan(VARIANT_BOOL* critical) {
  // Constant for every run, whatever its settings.
  if (!critical) return E_POINTER;
  *critical = VARIANT_TRUE;
  return S_OK;
}

// The scan line count is the quota of channel 0, so this and put_NumScanImagesForChannel(0, count)
// set the same value.
HRESULT CCoMCaptureImageRun::put_NumScanLines(LONG count) { return m_core.PutQuota(0, count); }
HRESULT CCoMCaptureImageRun::get_NumScanLines(LONG* count) { return m_core.GetQuota(0, count); }
// The pointer to member names the field, so one Put and Get pair in the core serves all the plain
// settings. A new one needs a field in MCaptureSettings and two lines like these.
HRESULT CCoMCaptureImageRun::put_Mode(LONG mode) { return m_core.Put(&MCaptureSettings::mode, mode); }
HRESULT CCoMCaptureImageRun::get_Mode(LONG* mode) { return m_core.Get(&MCaptureSettings::mode, mode); }
HRESULT CCoMCaptureImageRun::put_TriggerMode(LONG mode) {
  return m_core.Put(&MCaptureSettings::triggerMode, mode);
}
HRESULT CCoMCaptureImageRun::get_TriggerMode(LONG* mode) {
  return m_core.Get(&MCaptureSettings::triggerMode, mode);
}
HRESULT CCoMCaptureImageRun::put_TriggerFrequency(LONG frequency) {
  return m_core.Put(&MCaptureSettings::triggerFrequency, frequency);
}
HRESULT CCoMCaptureImageRun::get_TriggerFrequency(LONG* frequency) {
  return m_core.Get(&MCaptureSettings::triggerFrequency, frequency);
}
HRESULT CCoMCaptureImageRun::put_StartFrame(LONG frame) {
  return m_core.Put(&MCaptureSettings::startFrame, frame);
}
HRESULT CCoMCaptureImageRun::get_StartFrame(LONG* frame) {
  return m_core.Get(&MCaptureSettings::startFrame, frame);
}
HRESULT CCoMCaptureImageRun::put_EndFrame(LONG frame) { return m_core.Put(&MCaptureSettings::endFrame, frame); }
HRESULT CCoMCaptureImageRun::get_EndFrame(LONG* frame) { return m_core.Get(&MCaptureSettings::endFrame, frame); }

HRESULT CCoMCaptureImageRun::IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) {
  // Tests against the current settings but with the caller's count, not with m_nImagesAccepted, so
  // the answer can differ from what NewScanImage decides.
  if (!valid) return E_POINTER;
  *valid = AsVariantBool(
      m_core.WithSettings([&](MCaptureSettings& s) { return s.IsFrameValid(frame, numCaptured); }));
  return S_OK;
}

HRESULT CCoMCaptureImageRun::IncrementNumScanLines(LONG count) { return m_core.Increment(0, count); }

HRESULT CCoMCaptureImageRun::EndWithCurrentFrame(LONG* frame) {
  SERVICE_FLOW_SCOPE(kUnit, kEndWith);
  if (!frame) return E_POINTER;
  const MRunResult result = m_core.EndWithCurrentFrame(*frame);
  // Only a failed read of the counter forces -1; after a refusal at an earlier step, *frame is
  // left as the core left it.
  if (result.step == RunStep::kGetCurrentValue) *frame = -1;
  return Report(__LINE__, kEndWith, result);
}

HRESULT CCoMCaptureImageRun::put_NumScanImagesForChannel(LONG channel, LONG count) {
  // The channel is checked before it reaches the core, here and in the other calls that take one
  // from the client. The scan line methods pass a fixed 0 and need no check.
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  return m_core.PutQuota(channel, count);
}

HRESULT CCoMCaptureImageRun::get_NumScanImagesForChannel(LONG channel, LONG* count) {
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  return m_core.GetQuota(channel, count);
}

HRESULT CCoMCaptureImageRun::SetNumScanImagesForAllChannels(LONG count) { return m_core.SetAllQuotas(count); }

HRESULT CCoMCaptureImageRun::IncrementNumScanImagesForChannel(LONG channel, LONG count) {
  if (!MCaptureSettings::IsChannel(channel)) return E_INVALIDARG;
  return m_core.Increment(channel, count);
}

HRESULT CCoMCaptureImageRun::IncrementNumScanImagesForAllChannels(LONG count) {
  return m_core.IncrementAll(count);
}

HRESULT CCoMCaptureImageRun::ForceStop(LONG /*pos*/) {
  // The registration goes by the run's own identity, never by a position a caller names.
  const MCaptureRunCore::ForceStopResult result =
      m_core.ForceStop(static_cast<DICaptureImageStoreElement*>(this));
  {
    // The core has already tried both the removal and the leave; the two scopes only report them
    // under their own locations. A failed removal is logged and its code dropped, so the return
    // value speaks for the leave alone.
    SERVICE_FLOW_SCOPE(kUnit, kStop2);
    Report(__LINE__, kStop2, result.removal);
  }
  HRESULT hr = S_OK;
  {
    SERVICE_FLOW_SCOPE(kUnit, kLeave2);
    hr = Report(__LINE__, kLeave2, result.leave);
    if (result.leave.step == RunStep::kReleaseReady2) hr = S_OK;  // a failed release is only logged
  }
  // Fired whatever the two results were, and after both attempts, so a handler sees the state the
  // core ended in.
  FireEvent(ConnectionPointInterface(), DISPID_OnStopped, {});
  return hr;
}

// --- DICaptureImageStoreElement --------------------------------------------------------------

HRESULT CCoMCaptureImageRun::NewScanImage(DICoMScannerImage* image) {
  SERVICE_FLOW_SCOPE(kUnit, kNewScanImage);
  if (!image) {
    LogError(__LINE__, kNewScanImage, _T("ScanImage is NULL"));
    return E_POINTER;
  }
  LONG frame = -1;
  const HRESULT read = image->GetFrameNumber(&frame);
  // A failed read does not end the delivery: the image goes on to the test with the number held in
  // frame, which was preset to -1.
  if (FAILED(read)) {
    LogServiceResult(kUnit, __LINE__, kNewScanImage,
                     _T("spImage->GetFrameNumber(&iFrame) returned %#08x"), read);
  }
  // The test and the count hold the lock; the events are fired after it (the store's one
  // delivery thread keeps them in image order).
  RejectionType type = kAccepted;
  LONG accepted = 0;
  {
    ObjectLock lock(this);
    // Works on a copy, so the whole test sees one set of settings.
    const MCaptureSettings settings = m_core.WithSettings([](MCaptureSettings& s) { return s; });
    // Test and increment share one lock, or two threads could both pass on the same count and
    // exceed a quota. The test gets the number accepted before this image: the third accepted one
    // is tested with 2 and announced as 3.
    type = settings.TestFrame(frame, 0, m_nImagesAccepted);
    if (type == kAccepted) accepted = ++m_nImagesAccepted;
  }
  if (type == kAccepted) {
    // The buffer comes first, so its OnNewScanImage, and OnBufferFull if due, precede
    // OnImageAccepted. The caller gets the buffer's result, including kRpcDisconnected for a lost
    // client; by then the image is already counted in m_nImagesAccepted.
    const HRESULT hr = m_capturedImageData->AddImage(image);
    FireEvent(ConnectionPointInterface(), DISPID_OnImageAccepted,
              {variantarg::Long(frame), variantarg::Long(accepted)});
    return hr;
  }
  MString message;
  message.Format(_T("Frame not valid: RejectType == %d"), static_cast<int>(type));
  LogServiceWarning(kUnit, __LINE__, kNewScanImage, message);
  // A rejected image changes neither the count nor the buffer; the distinct return code lets the
  // caller tell it from a failed delivery.
  FireEvent(ConnectionPointInterface(), DISPID_OnImageRejected,
            {variantarg::Long(frame), variantarg::Long(type)});
  return kScanItemRejected;
}

HRESULT CCoMCaptureImageRun::OnCaptureStopped() {
  // Ends in the same path as a client's own leave, so it can be refused and logged in the same
  // way.
  SERVICE_FLOW_SCOPE(kUnit, kOnCaptureStopped);
  return LeaveScannerControl();
}

// --- MCaptureRunStore ------------------------------------------------------------------------

HRESULT CCoMCaptureImageRun::GetStore(DICoMScannerControl* control, CComPtr<IUnknown>& store) {
  CComPtr<DICoMScannerControl2> control2;
  HRESULT hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  CComPtr<DICoMCaptureImageStore> imageStore;
  if (SUCCEEDED(hr)) hr = control2->GetCaptureImageStore(&imageStore);
  // Success with a null store is turned into a failure, because Register and Unregister call
  // through the pointer unchecked.
  if (SUCCEEDED(hr) && !imageStore) hr = E_FAIL;
  // Assigned only on success; after a failure the caller's pointer is as it was.
  if (SUCCEEDED(hr)) store = imageStore;
  return hr;
}

HRESULT CCoMCaptureImageRun::Register(IUnknown* store, DICookie** cookie) {
  CComPtr<DICoMCaptureImageStore> imageStore;
  // The store travels as IUnknown, so its real interface is queried again here and in Unregister.
  // A failed query is returned in place of the store's own answer.
  const HRESULT hr = store->QueryInterface(IID_DICoMCaptureImageStore, reinterpret_cast<void**>(&imageStore));
  return FAILED(hr) ? hr : imageStore->AddCaptureImageRun(static_cast<DICoMCaptureImageRun*>(this), cookie);
}

HRESULT CCoMCaptureImageRun::Unregister(IUnknown* store, DICookie* cookie) {
  CComPtr<DICoMCaptureImageStore> imageStore;
  const HRESULT hr = store->QueryInterface(IID_DICoMCaptureImageStore, reinterpret_cast<void**>(&imageStore));
  // Removal goes by the cookie that AddCaptureImageRun issued in Register, not by the run's
  // pointer.
  return FAILED(hr) ? hr : imageStore->RemoveImageCaptureRun(cookie);
}
