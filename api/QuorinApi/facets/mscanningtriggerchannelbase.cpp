#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"

#include "api/QuorinApi/facets/mscanningtrackingchannelbase.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningTriggerChannelBase);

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
  const HRESULT hr = m_captureRun->ReadyScanner();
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
