// The round trip of one control command through the command processor (a command that changes
// nothing, Unblock in Idle), against the plain limit of a hand-off to a worker thread and back
// (mutex and condition variable) and against a direct call.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/driverfw/mdevicedriver.h"

namespace {

class NullSender : public IDeviceDriverEventSender {
 public:
  bool SendButtonEvent(BYTE, ButtonEvent) override { return true; }
  bool SendError(const MException&) override { return true; }
  bool SendStatusMessage(const MString&) override { return true; }
  bool SendStateChange(LocaliserState) override { return true; }
};

class BenchDriver : public MDeviceDriver {
 public:
  explicit BenchDriver(IDeviceDriverEventSender* sender) : MDeviceDriver(sender, nullptr, nullptr) {
    using S = DeviceDriverState;
    SetStateObject(S::Disconnected, std::make_unique<MDeviceDriverStateDisconnected>(this));
    SetStateObject(S::Idle, std::make_unique<MDeviceDriverStateIdle>(this));
    SetStateObject(S::Error, std::make_unique<MDeviceDriverStateError>(this));
  }
  ~BenchDriver() override { Shutdown(true); }
  void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>&, IUnknown*) override {}

 protected:
  void ConnectToDevice(IStateChangeParameters*) override {}
  void DisconnectFromDevice() override {}
  void InitialiseDevice(IStateChangeParameters*) override {}
  void DisableDevice() override {}
};

void BM_DriverCommand(benchmark::State& state) {
  NullSender sender;
  BenchDriver driver(&sender);
  if (driver.Connect(_T("")) != 0) state.SkipWithError("connect failed");
  for (auto _ : state) benchmark::DoNotOptimize(driver.Unblock());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DriverCommand)->UseRealTime();

// The peer: one request and one answer between two threads.
void BM_PeerThreadHandOff(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  bool request = false;
  bool answer = false;
  bool done = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return request || done; });
      if (done) return;
      request = false;
      answer = true;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    request = true;
    changed.notify_all();
    changed.wait(lock, [&] { return answer; });
    answer = false;
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  worker.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerThreadHandOff)->UseRealTime();

// The lower bound: the state check of the command, called directly.
void BM_DirectStateCheck(benchmark::State& state) {
  NullSender sender;
  BenchDriver driver(&sender);
  for (auto _ : state) benchmark::DoNotOptimize(driver.GetState());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectStateCheck);

}  // namespace

BENCHMARK_MAIN();
