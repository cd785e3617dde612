/*
 * Turns each stripe that Add receives into a scanning cycle object and passes it to the sink.
 * SetSink must come before the first Add; the patch number and velocity in force at the time of an
 * Add go into its cycle.
 */
#include "api/QuorinApi/facets/mhandheldscanningcyclecreator.h"

#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MHandheldScanningCycleCreator);

void MHandheldScanningCycleCreator::SetVelocityInfo(const MVelocityInfo* velocity) {
  m_velocity.reset(velocity ? static_cast<MVelocityInfo*>(velocity->Clone()) : nullptr);
}

void MHandheldScanningCycleCreator::Add(MScanStripe2D* const& stripe) {
  FLOW_METHOD(MHandheldScanningCycleCreator, "Add");
  // Owned from the first line, so every raise below frees the stripe; SetCycle takes it over at
  // the end.
  MPipeline::StripePtr owned(stripe);
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  static const TCHAR kConstruct[] = _T("FailedToConstructCycle");
  static const TCHAR kQuery[] = _T("FailedToQueryICycleHandheldScanning");
  CComObject<CCoMCycleHandheldScanning>* object = nullptr;
  HRESULT hr = CComObject<CCoMCycleHandheldScanning>::CreateInstance(&object);
  if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kConstruct, hr, nullptr);
  CComPtr<ICycleScanning> cycle;
  hr = object->QueryInterface(IID_ICycleScanning, reinterpret_cast<void**>(&cycle));
  if (FAILED(hr)) {
    // No reference has been taken yet, so no Release would free the object.
    delete object;
    ThrowComError(flowScope_, __LINE__, kQuery, hr, nullptr);
  }
  object->SetCycle(owned.release(), m_velocity.get(), m_patchNumber);
  m_sink->Add(cycle);
}
