// Cycle delivery from the driver to the API's consumer: a sample through the cycle consumer
// wrapper (conversion to LocaliserCycle and the COM call), against a bare call of the
// consumer with a ready cycle. One thread, cycles per second.
#include <benchmark/benchmark.h>

#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "platform/com/comobject.h"

namespace {

class CountingConsumer : public CComObjectRootEx<CComMultiThreadModel>,
                         public ILocaliserCycleConsumer {
 public:
  BEGIN_COM_MAP(CountingConsumer)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
  END_COM_MAP()
  HRESULT SignalStartAdding() override { return S_OK; }
  HRESULT SignalFinishAdding() override { return S_OK; }
  HRESULT AddCycle(LocaliserCycle cycle) override {
    sum += cycle.toolPose.position[0];
    ++count;
    return S_OK;
  }
  double sum = 0.0;
  long count = 0;
};

CComPtr<CountingConsumer> MakeConsumer() {
  CComObjectNoLock<CountingConsumer>* made = nullptr;
  CComObjectNoLock<CountingConsumer>::CreateInstance(&made);
  return CComPtr<CountingConsumer>(made);
}

void BM_WrapperDelivery(benchmark::State& state) {
  CComPtr<CountingConsumer> consumer = MakeConsumer();
  consumer.p->AddRef();  // the wrapper takes over a reference
  MCycleConsumerSamplingToolWrapper wrapper(static_cast<ILocaliserCycleConsumer*>(consumer.p));
  MCycleSamplingTool sample;
  sample.toolPose.position[0] = 1.0;
  wrapper.OnMeasurementStart();
  for (auto _ : state) {
    ++sample.index;
    wrapper.OnCycleSamplingTool(sample);
  }
  wrapper.OnMeasurementEnd();
  benchmark::DoNotOptimize(consumer->sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WrapperDelivery);

void BM_BareConsumerCall(benchmark::State& state) {
  CComPtr<CountingConsumer> consumer = MakeConsumer();
  ILocaliserCycleConsumer* sink = consumer.p;
  LocaliserCycle cycle{};
  cycle.toolPose.position[0] = 1.0;
  for (auto _ : state) {
    ++cycle.index;
    benchmark::DoNotOptimize(sink->AddCycle(cycle));
  }
  benchmark::DoNotOptimize(consumer->sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConsumerCall);

}  // namespace

BENCHMARK_MAIN();
