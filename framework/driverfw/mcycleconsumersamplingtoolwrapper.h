// MCycleConsumerSamplingToolWrapper: the framework's cycle consumer over the API's
// ILocaliserCycleConsumer. Each call goes straight to the client; there is no buffering and no
// lock (the driver calls it from one thread at a time).
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "platform/com/comptr.h"

class MCycleConsumerSamplingToolWrapper : public ICycleConsumerSamplingTool {
 public:
  // Takes over the caller's reference on client (released here, also on failure). Raises
  // ("MCycleConsumerSamplingToolWrapper", "MCycleConsumerSamplingToolWrapper", "ArgumentNull")
  // for null, and the COM error "QueryCycleConsumer" when it is no ILocaliserCycleConsumer.
  explicit MCycleConsumerSamplingToolWrapper(IUnknown* client);
  // Releases the client's consumer.
  ~MCycleConsumerSamplingToolWrapper() override;

  // SignalStartAdding, SignalFinishAdding and AddCycle; a failed HRESULT raises the COM error
  // named after the client call.
  void OnMeasurementStart() override;
  void OnMeasurementEnd() override;
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override;
  void ProgressiveSamplingManifoldPush() override;
  void ProgressiveSamplingManifoldPop() override;

 private:
  CComPtr<ILocaliserCycleConsumer> m_client;
};
