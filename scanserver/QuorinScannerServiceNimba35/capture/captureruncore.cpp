/*
 * Drives one capture run through its states: entered on a scanner control, started in that
 * control's capture store, stopped, left, or force-stopped. Entering subscribes to the module's
 * events and takes a ready hold, and the start value of that hold is kept because releasing it
 * needs the same value. Start, Stop and ForceStop work on the store they get through the control,
 * while the settings are plain fields read and written under the owner's lock. State is copied or
 * changed under that lock, but calls to the control, the store and the frame counter run outside
 * it, so flags such as m_starting mark work still in progress.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/captureruncore.h"

#include "platform/com/objbase.h"
#include "platform/types/assert.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/storeremoval.h"

namespace {

// The code stays S_OK because no call was made that could fail; the step alone gives the reason.
MRunResult Refused(RunStep step) { return MRunResult{step, S_OK, nullptr}; }

// The result holds its own reference to the callee, so the callee outlives the local pointers of
// the method that reports it.
MRunResult FailedCall(RunStep step, HRESULT hr, IUnknown* callee) {
  return MRunResult{step, hr, CComPtr<IUnknown>(callee)};
}

// The first failure of two steps that both ran.
MRunResult First(MRunResult a, MRunResult b) { return a.Failed() ? a : b; }

}  // namespace

// If the ProgID lookup fails, its code is returned and nothing is created.
HRESULT CreateScannerControl(DICoMScannerControl** control) {
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(kScannerControlProgId, &clsid);
  return FAILED(hr) ? hr
                    : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DICoMScannerControl,
                                       reinterpret_cast<void**>(control));
}

MCaptureRunCore::MCaptureRunCore(Root& owner, MCaptureRunStore& store)
    : m_owner(owner), m_store(store) {}

HRESULT MCaptureRunCore::Create(MCaptureStoppedTarget* target) { return m_moduleEvents.Create(target); }

// Gives back a hold that is still held and drops the control; the results are discarded, since
// there is no caller to report them to. After a force stop m_holdsReady is already false, so the
// hold is not released twice.
void MCaptureRunCore::Close() {
  QUORIN_ASSERT(!m_holdsReady || m_control);  // a hold is taken on a scanner control
  m_moduleEvents.Close();
  if (m_holdsReady) GiveHoldBack(m_control, true, m_start);
  m_holdsReady = false;
  m_control.Release();
}

// Leaves the earlier control first, so a run that is started or starting makes this fail with
// kRunning and keeps what it has. The new control is stored only once its hold is taken; if that
// fails after a leave, the run has no control.
MRunResult MCaptureRunCore::Enter(DICoMScannerControl* control) {
  if (!control) return Refused(RunStep::kArgumentNull);
  bool entered = false;
  {
    Root::ObjectLock lock(&m_owner);
    entered = m_control != nullptr;
  }
  if (entered) {  // one scanner control, one event connection and one hold at a time
    MRunResult left = Leave();
    if (left.Failed()) return left;
  }
  LONG start = -1;
  MRunResult taken = TakeHold(control, start);
  if (taken.Failed()) return taken;
  Root::ObjectLock lock(&m_owner);
  m_control = control;
  m_start = start;
  m_holdsReady = true;
  m_forceStopped = false;
  return {};
}

// Does nothing, successfully, without a control or after a force stop, which has already given the
// hold back.
MRunResult MCaptureRunCore::Leave() {
  CComPtr<DICoMScannerControl> control;
  bool holds = false;
  LONG start = -1;
  {
    Root::ObjectLock lock(&m_owner);
    if (!m_control || m_forceStopped) return {};
    if (m_running || m_starting) return Refused(RunStep::kRunning);
    QUORIN_ASSERT(!m_running);
    // Control and hold flag are taken out under the lock, before the release. A second Leave then
    // finds no control and cannot release again, even if this release reports a failure.
    control.Attach(m_control.Detach());
    holds = m_holdsReady;
    start = m_start;
    m_holdsReady = false;
  }
  return GiveHoldBack(control, holds, start);
}

// Registers the run from the next frame on. It can also follow a force stop, because ForceStop
// keeps m_control and a new hold is taken here.
MRunResult MCaptureRunCore::Start(DICookie** cookie) {
  if (!cookie) return Refused(RunStep::kArgumentNull);
  CComPtr<DICoMScannerControl> control;
  bool needsHold = false;
  {
    Root::ObjectLock lock(&m_owner);
    if (!m_control) return Refused(RunStep::kNotReady);
    if (m_running || m_starting) return Refused(RunStep::kAlreadyStarted);
    control = m_control;
    needsHold = !m_holdsReady;  // force-stopped: the hold and the sink were given back
    // Reserves the start while the lock is free during the calls below: a second Start gets
    // kAlreadyStarted and Leave gets kRunning.
    m_starting = true;
  }
  // Each exit from here on must go through this, or m_starting would stay set and block later
  // starts and leaves.
  auto done = [&](MRunResult result) {
    Root::ObjectLock lock(&m_owner);
    m_starting = false;
    if (!result.Failed()) {
      m_running = true;
      m_forceStopped = false;
    }
    return result;
  };
  if (needsHold) {
    LONG start = -1;
    MRunResult taken = TakeHold(control, start);
    if (taken.Failed()) return done(taken);
    Root::ObjectLock lock(&m_owner);
    m_start = start;
    m_holdsReady = true;
    m_forceStopped = false;  // ready again
  }
  CComPtr<IUnknown> store;
  HRESULT hr = m_store.GetStore(control, store);
  if (FAILED(hr)) return done(FailedCall(RunStep::kGetCaptureStore, hr, control));
  CComPtr<DIFrameCounter> counter;
  hr = control->GetFrameCounter(&counter);
  // A success without a counter is turned into a failure, so the null pointer is not called below.
  if (SUCCEEDED(hr) && !counter) hr = E_POINTER;
  if (FAILED(hr)) return done(FailedCall(RunStep::kGetFrameCounter, hr, control));
  // The store goes on delivering while the run waits for the next frame.
  LONG frame = -1;
  hr = counter->WaitForNextRTValue(&frame);
  if (FAILED(hr)) return done(FailedCall(RunStep::kWaitForNextRTValue, hr, counter));
  // Set before registering, so the run is already limited when the store first sees it: if the
  // wait returns 1200, startFrame is 1200 by the time Register is called.
  Put(&MCaptureSettings::startFrame, frame);
  hr = m_store.Register(store, cookie);
  if (FAILED(hr)) return done(FailedCall(RunStep::kAddCaptureRun, hr, store));
  return done({});
}

// If unregistering fails, m_running stays true, so Stop can be tried again and Leave keeps
// refusing.
MRunResult MCaptureRunCore::Stop(DICookie* cookie) {
  CComPtr<DICoMScannerControl> control;
  {
    Root::ObjectLock lock(&m_owner);
    if (!m_control) return Refused(RunStep::kNotReady);
    control = m_control;
  }
  CComPtr<IUnknown> store;
  HRESULT hr = m_store.GetStore(control, store);
  if (FAILED(hr)) return FailedCall(RunStep::kGetCaptureStore, hr, control);
  {
    Root::ObjectLock lock(&m_owner);
    // A run that is not running, or was force-stopped, counts as stopped; the cookie is then not
    // used.
    if (m_forceStopped || !m_running) return {};
  }
  hr = m_store.Unregister(store, cookie);
  if (FAILED(hr)) return FailedCall(RunStep::kRemoveCaptureRun, hr, store);
  Root::ObjectLock lock(&m_owner);
  m_running = false;
  return {};
}

// Ends the run without its cookie, by asking the store to remove the registration of the given
// identity. The removal and the release of the hold are reported separately, and the hold is given
// back even if the removal fails.
MCaptureRunCore::ForceStopResult MCaptureRunCore::ForceStop(IUnknown* identity) {
  CComPtr<DICoMScannerControl> control;
  bool running = false;
  bool holds = false;
  LONG start = -1;
  {
    Root::ObjectLock lock(&m_owner);
    m_forceStopped = true;
    control = m_control;
    running = m_running;
    holds = m_holdsReady;
    start = m_start;
    // Copied and cleared in one locked section, so of two competing callers only one sees the hold
    // and releases it.
    m_holdsReady = false;
  }
  ForceStopResult result;
  if (!control) {
    result.removal = Refused(RunStep::kNotReady);
    return result;
  }
  if (running) {
    CComPtr<IUnknown> store;
    CComPtr<ICaptureStoreRemoval> removal;
    HRESULT hr = m_store.GetStore(control, store);
    if (SUCCEEDED(hr)) {
      hr = store->QueryInterface(IID_ICaptureStoreRemoval, reinterpret_cast<void**>(&removal));
    }
    if (FAILED(hr)) {
      result.removal = FailedCall(RunStep::kGetCaptureStore, hr, control);
    } else if (FAILED(hr = removal->RemoveRegistrationOf(identity))) {
      result.removal = FailedCall(RunStep::kRemoveCaptureRun, hr, store);
    } else {
      Root::ObjectLock lock(&m_owner);
      m_running = false;
    }
  }
  result.leave = GiveHoldBack(control, holds, start);
  return result;
}

// Sets the end frame to the counter's current value and returns it in frame; the run itself stays
// registered. On failure neither is changed.
MRunResult MCaptureRunCore::EndWithCurrentFrame(LONG& frame) {
  CComPtr<DICoMScannerControl> control;
  {
    Root::ObjectLock lock(&m_owner);
    control = m_control;
  }
  if (!control) return Refused(RunStep::kNotReady);
  CComPtr<DIFrameCounter> counter;
  HRESULT hr = control->GetFrameCounter(&counter);
  if (SUCCEEDED(hr) && !counter) hr = E_POINTER;
  if (FAILED(hr)) return FailedCall(RunStep::kGetFrameCounter, hr, control);
  LONG current = -1;
  hr = counter->GetCurrentValue(&current);
  if (FAILED(hr)) return FailedCall(RunStep::kGetCurrentValue, hr, counter);
  Put(&MCaptureSettings::endFrame, current);
  frame = current;
  return {};
}

bool MCaptureRunCore::IsReady() {
  Root::ObjectLock lock(&m_owner);
  return m_control != nullptr;
}

bool MCaptureRunCore::IsRunning() {
  Root::ObjectLock lock(&m_owner);
  return m_running;
}

// Without a control, or with one that does not offer IRunClient, this succeeds and leaves a null
// lifetick, so callers must test the pointer as well.
HRESULT MCaptureRunCore::GetClientLifetick(ILifetick** lifetick) {
  if (!lifetick) return E_POINTER;
  *lifetick = nullptr;
  CComPtr<DICoMScannerControl> control;
  {
    Root::ObjectLock lock(&m_owner);
    control = m_control;
  }
  CComPtr<IRunClient> client;
  if (control) control->QueryInterface(IID_IRunClient, reinterpret_cast<void**>(&client));
  return client ? client->GetClientLifetick(lifetick) : S_OK;
}

// The member pointer picks the field, so one locked setter serves the LONG settings; Start and
// EndWithCurrentFrame use it too.
HRESULT MCaptureRunCore::Put(LONG MCaptureSettings::*field, LONG value) {
  Root::ObjectLock lock(&m_owner);
  m_settings.*field = value;
  return S_OK;
}

HRESULT MCaptureRunCore::Get(LONG MCaptureSettings::*field, LONG* value) {
  if (!value) return E_POINTER;
  Root::ObjectLock lock(&m_owner);
  *value = m_settings.*field;
  return S_OK;
}

HRESULT MCaptureRunCore::PutQuota(LONG channel, LONG count) {
  Root::ObjectLock lock(&m_owner);
  m_settings.quota[channel] = count;
  return S_OK;
}

HRESULT MCaptureRunCore::GetQuota(LONG channel, LONG* count) {
  if (!count) return E_POINTER;
  Root::ObjectLock lock(&m_owner);
  *count = m_settings.quota[channel];
  return S_OK;
}

HRESULT MCaptureRunCore::SetAllQuotas(LONG count) {
  Root::ObjectLock lock(&m_owner);
  for (LONG& quota : m_settings.quota) quota = count;
  return S_OK;
}

HRESULT MCaptureRunCore::Increment(LONG channel, LONG count) {
  Root::ObjectLock lock(&m_owner);
  MCaptureSettings::Increment(m_settings.quota[channel], count);
  return S_OK;
}

// One lock spans the whole loop, so no other locked access falls between two channels.
HRESULT MCaptureRunCore::IncrementAll(LONG count) {
  Root::ObjectLock lock(&m_owner);
  for (LONG& quota : m_settings.quota) MCaptureSettings::Increment(quota, count);
  return S_OK;
}

// Subscribes first, then takes the hold; each later failure undoes the subscription, so a failed
// call leaves neither behind. RefReady2 fills start, which GiveHoldBack must later pass on.
MRunResult MCaptureRunCore::TakeHold(DICoMScannerControl* control, LONG& start) {
  HRESULT hr = m_moduleEvents.Advise(control);
  // Reported apart from other subscription failures, as the control's module lacks the needed
  // interface.
  if (hr == E_NOINTERFACE) return FailedCall(RunStep::kNoScannerModule, hr, control);
  if (FAILED(hr)) return FailedCall(RunStep::kDispEventAdvise, hr, nullptr);
  CComPtr<DICoMScannerControl2> control2;
  hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  if (FAILED(hr)) {
    m_moduleEvents.Unadvise();
    return FailedCall(RunStep::kQueryScannerControl2, hr, control);
  }
  hr = control2->RefReady2(&start);
  if (FAILED(hr)) {
    m_moduleEvents.Unadvise();
    return FailedCall(RunStep::kRefReady2, hr, control2);
  }
  return {};
}

MRunResult MCaptureRunCore::GiveHoldBack(DICoMScannerControl* control, bool holds, LONG start) {
  // The sink goes first, so the capture-stopped event this release may cause finds no run.
  HRESULT hr = m_moduleEvents.Unadvise();
  MRunResult unadvised = FAILED(hr) ? FailedCall(RunStep::kDispEventUnadvise, hr, nullptr) : MRunResult{};
  // After a force stop there may be no hold left, and then the unsubscription is the whole job.
  if (!holds || !control) return unadvised;
  CComPtr<DICoMScannerControl2> control2;
  hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  if (FAILED(hr)) return First(unadvised, FailedCall(RunStep::kQueryScannerControl2, hr, control));
  hr = control2->ReleaseReady2(start);
  // A failed unsubscription does not prevent the release, but it is the one reported: if both
  // fail, the caller sees kDispEventUnadvise, not kReleaseReady2.
  return First(unadvised, FAILED(hr) ? FailedCall(RunStep::kReleaseReady2, hr, control2) : MRunResult{});
}
