/*
 * Makes one reference-counted cycle object per call of Add and passes it to the sink. When a
 * creation step fails, the error is logged and raised with its HRESULT, and nothing reaches the
 * sink.
 */
#include "api/QuorinApi/facets/mhandheldtactilecyclecreator.h"

#include "api/QuorinApi/facets/ccomcyclehandheldtactile.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldTactileCycleCreator);

namespace {

// The caller passes its own line and scope, so the log entry points at the failed call and not at
// this helper.
[[noreturn]] void ThrowResult(const MFlowTraceScope& scope, const TCHAR* error, int line,
                              HRESULT hr) {
  FlowLogError(RootError, error, line, scope);
  MError raised(scope.GetClassName(), scope.GetMethodName(), error);
  raised.AddParameter(_T("result"), static_cast<ULONG>(hr), true);
  ThrowException(MException(raised));
}

}  // namespace

void MHandheldTactileCycleCreator::Add(const MPositionInfoTactile& record) {
  FLOW_METHOD(MHandheldTactileCycleCreator, "Add");
  static const TCHAR kCreateInstance[] = _T("CreateInstance");
  static const TCHAR kQueryInterface[] = _T("QueryInterface");
  CComObject<CCoMCycleHandheldTactile>* object = nullptr;
  HRESULT hr = CComObject<CCoMCycleHandheldTactile>::CreateInstance(&object);
  if (FAILED(hr)) ThrowResult(flowScope_, kCreateInstance, __LINE__, hr);
  CComPtr<ICycleTactile> cycle;
  hr = object->QueryInterface(IID_ICycleTactile, reinterpret_cast<void**>(&cycle));
  if (FAILED(hr)) {
    // No reference has been taken yet, so no Release would free the object and it must be deleted
    // directly.
    delete object;
    ThrowResult(flowScope_, kQueryInterface, __LINE__, hr);
  }
  // The position is set before the cycle is handed on, because the next stage may make it visible
  // to another thread at once.
  object->SetPosition(record);
  if (m_sink != nullptr) m_sink->Add(cycle);
}
