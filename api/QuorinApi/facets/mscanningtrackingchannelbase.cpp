/*
 * Creates, configures, starts and stops the capture run behind a tracking channel, turning failed
 * COM calls into errors. The constructor leaves the scanner readied; Enable then starts the run
 * and keeps its cookie, which Disable hands back to stop it, and FinishScanner comes last. The
 * derived channel adds the threads around these steps and sets the enabled flag, which also
 * decides whether the facet is notified.
 */
#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"

#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MScanningTrackingChannelBase);

namespace {

// Capture settings of a tracking run: every frame from the run's start on.
constexpr LONG kTrackingMode = 0;
constexpr LONG kTrackingTriggerMode = 1;
constexpr LONG kTrackingTriggerFrequency = 1;

}  // namespace

// Looks up the class by its ProgID and creates the run in process or in a local server; COM must
// be initialised on the calling thread. Errors carry the names passed in, so they appear to come
// from the caller's method.
CComPtr<DICaptureRunD> CreateCaptureRun(const TCHAR* className, const TCHAR* method) {
  MFlowTraceScope flowScope_(0, 0, className, method, nullptr);
  static const TCHAR kCreateInstance[] = _T("CreateInstance");
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kCaptureRunProgId, &clsid);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kCreateInstance, hr, nullptr);
  CComPtr<DICaptureRunD> run;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                        IID_DICaptureRunD, reinterpret_cast<void**>(&run));
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kCreateInstance, hr, nullptr);
  return run;
}

MScanningTrackingChannelBase::MScanningTrackingChannelBase(
    IHandheldTrackingChannelEventHandler* facet)
    : m_facet(facet) {
  FLOW_METHOD(MScanningTrackingChannelBase, "MScanningTrackingChannelBase");
  // Checked first, so that no capture run is created for a channel without a facet.
  if (facet == nullptr) FLOW_THROW_ERROR("FacetNull");
  m_captureRun = CreateCaptureRun(kFlowClass_MScanningTrackingChannelBase,
                                  _T("MScanningTrackingChannelBase"));
  SetUpCaptureRun();
}

void MScanningTrackingChannelBase::SetUpCaptureRun() {
  // Traced under the constructor's name, so that set-up errors are reported as the constructor's.
  FLOW_METHOD(MScanningTrackingChannelBase, "MScanningTrackingChannelBase");
  static const TCHAR kSetMode[] = _T("SetMode");
  static const TCHAR kSetTriggerMode[] = _T("SetTriggerMode");
  static const TCHAR kSetTriggerFrequency[] = _T("SetTriggerFrequency");
  static const TCHAR kReadyScanner[] = _T("ReadyScanner");
  CComPtr<DICaptureSettings> settings;
  // The settings are a second interface of the run itself. Failing to get it is reported as
  // "SetMode", the first step that needs it.
  HRESULT hr = m_captureRun->QueryInterface(IID_DICaptureSettings,
                                            reinterpret_cast<void**>(&settings));
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kSetMode, hr, m_captureRun);
  hr = settings->put_Mode(kTrackingMode);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kSetMode, hr, settings);
  hr = settings->put_TriggerMode(kTrackingTriggerMode);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kSetTriggerMode, hr, settings);
  hr = settings->put_TriggerFrequency(kTrackingTriggerFrequency);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kSetTriggerFrequency, hr, settings);
  // Readied only after the settings are in place.
  hr = m_captureRun->ReadyScanner();
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kReadyScanner, hr, m_captureRun);
}

// Does not stop the run: the derived destructor must do so while its threads still exist.
MScanningTrackingChannelBase::~MScanningTrackingChannelBase() = default;

void MScanningTrackingChannelBase::Enable() {
  FLOW_METHOD(MScanningTrackingChannelBase, "Enable");
  if (m_enabled) return;
  // Emptied before Start writes to it; a cookie can be left over when an earlier Stop failed.
  m_cookie.Release();
  // Success does not set m_enabled here. The derived channel does that after starting its tracking
  // thread, so a failure in between leaves the channel disabled.
  const HRESULT hr = m_captureRun->Start(&m_cookie);
  if (FAILED(hr)) {
    static const TCHAR kCaptureRunStart[] = _T("CaptureRunStart");
    ThrowComError(flowScope_, __LINE__, kCaptureRunStart, hr, m_captureRun);
  }
}

void MScanningTrackingChannelBase::Disable() {
  FLOW_METHOD(MScanningTrackingChannelBase, "Disable");
  if (!m_enabled) return;
  // Cleared before Stop, so that notifications cease at once and a second Disable returns early
  // even when Stop fails.
  m_enabled = false;
  const HRESULT hr = m_captureRun->Stop(m_cookie);
  if (FAILED(hr)) {
    static const TCHAR kCaptureRunStop[] = _T("CaptureRunStop");
    ThrowComError(flowScope_, __LINE__, kCaptureRunStop, hr, m_captureRun);
  }
  m_cookie.Release();
}

// Does not look at m_enabled, since the derived Disable calls it after the flag is cleared and the
// threads are told to stop.
void MScanningTrackingChannelBase::FinishScanner() {
  FLOW_METHOD(MScanningTrackingChannelBase, "FinishScanner");
  const HRESULT hr = m_captureRun->FinishScanner();
  if (FAILED(hr)) {
    static const TCHAR kFinishScanner[] = _T("FinishScanner");
    ThrowComError(flowScope_, __LINE__, kFinishScanner, hr, m_captureRun);
  }
}

void MScanningTrackingChannelBase::OnFifoNotEmpty() {
  // Copied once, so that the pointer tested is the one called. The notification thread runs before
  // the channel is enabled, hence the flag is tested too.
  IHandheldTrackingChannelEventHandler* facet = m_facet;
  if (m_enabled && facet != nullptr) facet->RaiseEventTrackingCycleAvailable();
}
