/*
 * Turns each stripe into a COM cycle object and passes it to the sink, which must be set before
 * the first Add. Ownership moves from the raw pointer to a local owner and then to the cycle.
 */
#include "api/QuorinApi/facets/mscanningrawcyclecreator.h"

#include <memory>

#include "api/QuorinApi/facets/ccomcyclescanningraw.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawCycleCreator);

void MScanningRawCycleCreator::Add(MScanStripe2D* const& stripe) {
  FLOW_METHOD(MScanningRawCycleCreator, "Add");
  // Taken over before the first check, so that each error below frees the stripe.
  MPipeline::StripePtr owned(stripe);
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  static const TCHAR kConstruct[] = _T("FailedToConstructCycle");
  static const TCHAR kQuery[] = _T("FailedToQueryICycleHandheldScanning");
  CComObject<CCoMCycleScanningRaw>* object = nullptr;
  HRESULT hr = CComObject<CCoMCycleScanningRaw>::CreateInstance(&object);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kConstruct, hr, nullptr);
  CComPtr<ICycleScanningRaw> cycle;
  hr = object->QueryInterface(IID_ICycleScanningRaw, reinterpret_cast<void**>(&cycle));
  if (FAILED(hr)) {
    // CreateInstance returns the object with a reference count of 0, so after a failed query no
    // Release would free it.
    delete object;
    ThrowComError(flowScope_, __LINE__, kQuery, hr, nullptr);
  }
  object->SetCycle(owned.release(), m_patchNumber);
  m_sink->Add(cycle);
}
