/*
 * Starts a capture run and ends it in order, and keeps the state that ties the two together. Start
 * yields a cookie that the later Stop has to hand back, so MCaptureRunLife holds it for as long as
 * the run is active. The normal stop first lets the run finish its current frame, while the stop
 * on error skips that wait and goes straight to the service.
 */
#include "api/QuorinApi/pipeline/capturerunlife.h"

#include "api/QuorinApi/pipeline/comerror.h"
#include "api/QuorinApi/pipeline/mcaptureruneventreceiver.h"

namespace {

const TCHAR kNoCaptureRun[] = _T("NoCaptureRun");
const TCHAR kStartCaptureRun[] = _T("StartCaptureRun");
const TCHAR kAdvise[] = _T("Advise");
const TCHAR kGetCaptureSettings[] = _T("GetCaptureSettings");
const TCHAR kEnd[] = _T("End");
const TCHAR kWaitForEnd[] = _T("WaitForEnd");
const TCHAR kStopCaptureRun[] = _T("StopCaptureRun");

[[noreturn]] void Throw(const MFlowTraceScope& scope, int line, const TCHAR* error) {
  FlowLogError(RootError, error, line, scope);
  ThrowError(scope.GetClassName(), scope.GetMethodName(), error);
}

// Step 2; every error unsubscribes the receiver first.
void EndAtCurrentFrame(const MFlowTraceScope& scope, DICaptureRunD* run,
                       MCaptureRunEventReceiver& receiver) {
  CComPtr<DICaptureSettings> settings;
  if (FAILED(run->QueryInterface(IID_DICaptureSettings, reinterpret_cast<void**>(&settings)))) {
    receiver.Unadvise();
    Throw(scope, __LINE__, kGetCaptureSettings);
  }
  LONG frame = -1;
  const HRESULT hr = settings->EndWithCurrentFrame(&frame);
  if (FAILED(hr)) {
    receiver.Unadvise();
    ThrowComError(scope, __LINE__, kEnd, hr, settings);
  }
  // The wait comes after EndWithCurrentFrame, and the receiver must already be subscribed by then,
  // or the event that ends the wait could be missed.
  if (receiver.WaitForEnd() != 0) {
    receiver.Unadvise();
    Throw(scope, __LINE__, kWaitForEnd);
  }
}

}  // namespace

CComPtr<IUnknown> StartCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run) {
  CComPtr<IUnknown> cookie;
  const HRESULT hr = run->Start(&cookie);
  if (FAILED(hr)) ThrowComError(scope, __LINE__, kStartCaptureRun, hr, run);
  return cookie;
}

CComPtr<IUnknown> StartCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run,
                                  const std::function<void()>& startThread) {
  CComPtr<IUnknown> cookie = StartCaptureRun(scope, run);
  try {
    startThread();
  } catch (const MException&) {
    // The answer of this Stop is ignored so that the caller sees the error of startThread.
    run->Stop(cookie);
    throw;
  }
  return cookie;
}

void EndCaptureRun(const MFlowTraceScope& scope, DICaptureRunD* run, IUnknown* cookie,
                   DWORD silenceMs) {
  MCaptureRunEventReceiver receiver(silenceMs);
  HRESULT hr = receiver.Advise(run);
  if (FAILED(hr)) ThrowComError(scope, __LINE__, kAdvise, hr, run);
  try {
    // A failure here costs only the orderly end; it is logged and not passed on, because the run
    // must still be stopped below.
    EndAtCurrentFrame(scope, run, receiver);
  } catch (const MException&) {
    LogFlowEvent(DismissedError, 0, __LINE__, scope.GetClassName(), scope.GetMethodName(),
                 scope.GetObject());
  }
  // After an error in step 2 the receiver has already been unsubscribed, so Unadvise is then
  // called a second time.
  receiver.Unadvise();
  hr = run->Stop(cookie);
  if (FAILED(hr)) ThrowComError(scope, __LINE__, kStopCaptureRun, hr, run);
}

void MCaptureRunLife::Start(const MFlowTraceScope& scope, const std::function<void()>& startThread) {
  if (m_running) return;
  if (!m_run) Throw(scope, __LINE__, kNoCaptureRun);
  m_cookie = StartCaptureRun(scope, m_run, startThread);
  // Set last: when the start raises, the object still counts as stopped and Start can be called
  // again.
  m_running = true;
}

void MCaptureRunLife::Stop(const MFlowTraceScope& scope, DWORD silenceMs,
                           const std::function<void()>& deliver) {
  if (!m_running) return;
  // When this raises, the cookie and the running flag are kept, so Stop or StopOnError can be
  // called again with them.
  EndCaptureRun(scope, m_run, m_cookie, silenceMs);
  m_cookie.Release();
  // Runs after the service has stopped the run, and IsRunning stays true until it returns.
  deliver();
  m_running = false;
}

bool MCaptureRunLife::StopOnError(const std::function<void()>& forceStop) {
  if (!m_running) return false;
  m_run->Stop(m_cookie);
  m_cookie.Release();
  forceStop();
  m_running = false;
  return true;
}
