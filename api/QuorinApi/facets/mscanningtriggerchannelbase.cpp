#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"

#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningTriggerChannelBase);

namespace {

// The capture mode of the runs that take the lines that are not real-time lines.
constexpr LONG kEveryFrameMode = 0;

}  // namespace

MScanningTriggerChannelBase::MScanningTriggerChannelBase(IHandheldTriggerChannelEventHandler* facet)
    : m_facet(facet) {
  FLOW_METHOD(MScanningTriggerChannelBase, "MScanningTriggerChannelBase");
  if (facet == nullptr) FLOW_THROW_ERROR("FacetNull");
}

MScanningTriggerChannelBase::~MScanningTriggerChannelBase() = default;

void MScanningTriggerChannelBase::Disable() {
  if (!m_enabled) return;
  m_enabled = false;
  StopPatch();
}

void MScanningTriggerChannelBase::OnFifoNotEmpty() { m_facet->RaiseEventTriggerCycleAvailable(); }

void MScanningTriggerChannelBase::ReadyScanner() {
  FLOW_METHOD(MScanningTriggerChannelBase, "ReadyScanner");
  m_captureRun = CreateCaptureRun(kFlowClass_MScanningTriggerChannelBase, _T("ReadyScanner"));
  // The run takes the filtered line of every frame, in frame order; the real-time lines of a
  // run's default mode are sent for the newest image only and skip frames.
  CComPtr<DICaptureSettings> settings;
  HRESULT hr = m_captureRun->QueryInterface(IID_DICaptureSettings,
                                            reinterpret_cast<void**>(&settings));
  if (SUCCEEDED(hr)) hr = settings->put_Mode(kEveryFrameMode);
  if (FAILED(hr)) {
    static const TCHAR kSetMode[] = _T("SetMode");
    ThrowComError(flowScope_, __LINE__, kSetMode, hr, m_captureRun);
  }
  hr = m_captureRun->ReadyScanner();
  if (FAILED(hr)) {
    static const TCHAR kReadyScanner[] = _T("ReadyScanner");
    ThrowComError(flowScope_, __LINE__, kReadyScanner, hr, m_captureRun);
  }
}

void MScanningTriggerChannelBase::FinishScanner() {
  FLOW_METHOD(MScanningTriggerChannelBase, "FinishScanner");
  if (!m_captureRun) return;
  const HRESULT hr = m_captureRun->FinishScanner();
  if (FAILED(hr)) {
    static const TCHAR kFinishScanner[] = _T("FinishScanner");
    ThrowComError(flowScope_, __LINE__, kFinishScanner, hr, m_captureRun);
  }
  m_captureRun.Release();
}

ULONG MScanningTriggerChannelBase::NextPatchNumber() {
  if (m_nextPatchNumber == 0) m_nextPatchNumber = 1;
  return m_nextPatchNumber++;
}
