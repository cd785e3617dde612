/*
 * Forwards the start, the end and the samples of a measurement to a COM client, and turns a failed
 * HRESULT into an exception through Check. The constructor obtains the consumer interface once and
 * m_client holds it until destruction. The forwarding methods use m_client without a null test,
 * because construction does not complete without it.
 */
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"

FLOW_CLASS(MCycleConsumerSamplingToolWrapper);

namespace {

constexpr TCHAR kClass[] = _T("MCycleConsumerSamplingToolWrapper");

void Check(HRESULT hr, IUnknown* client, const TCHAR* method, const TCHAR* error) {
  if (FAILED(hr)) ThrowComError(hr, client, kClass, method, error);
}

}  // namespace

MCycleConsumerSamplingToolWrapper::MCycleConsumerSamplingToolWrapper(IUnknown* client) {
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "MCycleConsumerSamplingToolWrapper");
  if (!client) FLOW_THROW_ERROR("ArgumentNull");
  CComPtr<IUnknown> owned;
  // Attach takes the reference over without adding one, so owned releases it on every way out, the
  // exception below included.
  owned.Attach(client);
  // A successful query adds a reference of its own for m_client, which therefore outlives owned.
  HRESULT hr = owned.QueryInterface(&m_client);
  Check(hr, owned, kClass, _T("QueryCycleConsumer"));
  FLOW_CONSTRUCTED();
}

MCycleConsumerSamplingToolWrapper::~MCycleConsumerSamplingToolWrapper() {
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "~MCycleConsumerSamplingToolWrapper");
  FLOW_DESTROYING();
}

void MCycleConsumerSamplingToolWrapper::OnMeasurementStart() {
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "OnMeasurementStart");
  Check(m_client->SignalStartAdding(), m_client, _T("OnMeasurementStart"), _T("SignalStartAdding"));
}

void MCycleConsumerSamplingToolWrapper::OnMeasurementEnd() {
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "OnMeasurementEnd");
  Check(m_client->SignalFinishAdding(), m_client, _T("OnMeasurementEnd"), _T("SignalFinishAdding"));
}

void MCycleConsumerSamplingToolWrapper::OnCycleSamplingTool(const MCycleSamplingTool& sample) {
  LocaliserCycle cycle;
  cycle.index = sample.index;
  cycle.mountPose = sample.mountPose;
  cycle.toolPose = sample.toolPose;
  cycle.toolTipRadius = sample.toolTipRadius;
  Check(m_client->AddCycle(cycle), m_client, _T("OnCycleSamplingTool"), _T("AddCycle"));
}

void MCycleConsumerSamplingToolWrapper::ProgressiveSamplingManifoldPush() {
  // The client is not told of this step; the override exists because the interface declares it
  // pure virtual.
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "ProgressiveSamplingManifoldPush");
}

void MCycleConsumerSamplingToolWrapper::ProgressiveSamplingManifoldPop() {
  FLOW_METHOD(MCycleConsumerSamplingToolWrapper, "ProgressiveSamplingManifoldPop");
}
