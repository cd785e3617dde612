// Trigger cycles from the server simulator on loopback through the driver's communication and
// API to the consumer's AddCycle, at 25, 100 and 500 Hz: the latency from the simulator's send
// to AddCycle (median, p99, largest) beside the bar of one trigger period plus the 50 ms idle
// period. Then Connect to Idle of a fresh driver with the server running, beside the server
// connection's discovery and handshake alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Points the groups' request address, the server ports and the router at this machine. The ports
// are read from the simulator, which both users start beforehand.
OrbisNetworkSettings Loopback(const ocmmsim::Simulator& simulator) {
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.discoveryPort = simulator.discoveryPort();
  network.replyGroup = "";
  network.primaryPort = simulator.primaryPort();
  network.secondaryPort = simulator.secondaryPort();
  network.routerAddress = "127.0.0.1";
  network.routerPort = simulator.routerPort();
  return network;
}

void SetValue(HKEY key, const char16_t* name, const std::u16string& value) {
  // The size is given in bytes and includes the terminating null: "7.1" has 3 characters, so (3 +
  // 1) * 2 = 8 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

// An installed server program that ends at once: the simulator serves instead.
void Install() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, nullptr, 0,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  SetValue(key, u"InstallPath", u"/bin/true");
  SetValue(key, u"Version", u"7.1");
  SetValue(key, u"BuildNumber", u"7.1.2044");
  RegCloseKey(key);
}

// Turns a settings object into the XML document that Connect and Initialise take. Attach takes
// over the allocated string without copying it, and the returned object frees it. As a temporary
// argument it lives until the call it is passed to has returned.
template <class T>
CComBSTR Document(const T& settings) {
  MString text;
  settings.WriteXML(text, T::kGroup);
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// Arrival times by cycle number; a cycle's index is its time stamp plus one.
class TimingConsumer : public drivertest::FakeConsumer {
 public:
  static CComPtr<TimingConsumer> Create(int count) {
    CComObject<TimingConsumer>* made = nullptr;
    CComObject<TimingConsumer>::CreateInstance(&made);
    // A vector of atomics cannot grow, since its elements can be neither copied nor moved. It is
    // therefore built at full size here, before any cycle can arrive. The slots start at 0, which
    // stands for "not arrived".
    made->m_times = std::vector<std::atomic<Clock::rep>>(static_cast<size_t>(count));
    return CComPtr<TimingConsumer>(made);
  }
  HRESULT AddCycle(LocaliserCycle cycle) override {
    // The cycle sent with time stamp 0 arrives with index 1 and belongs in slot 0. An index
    // outside the slots is still counted below but leaves no time.
    const LONG k = cycle.index - 1;
    if (k >= 0 && k < static_cast<LONG>(m_times.size())) {
      m_times[static_cast<size_t>(k)].store(Clock::now().time_since_epoch().count());
    }
    // Counted after the time is stored, so a thread that sees the full count also sees the times
    // belonging to it.
    m_arrived.fetch_add(1);
    return S_OK;
  }
  // Polls once a millisecond and gives up after 30 seconds, so a lost cycle ends the run instead
  // of hanging it.
  bool WaitForAll(int count) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (m_arrived.load() < count) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Pairs slot k with the send time k, so sent must not be longer than the count given to Create.
  // Cycles that never arrived are left out, which can make the result shorter than sent or empty.
  // It is sorted upwards so that the caller can pick percentiles by index.
  std::vector<double> LatenciesUs(const std::vector<Clock::time_point>& sent) const {
    std::vector<double> latencies;
    for (size_t k = 0; k < sent.size(); ++k) {
      const Clock::rep at = m_times[k].load();
      if (at == 0) continue;
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::duration(at) -
                                                                    sent[k].time_since_epoch())
                              .count());
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
  }
  int Arrived() const { return m_arrived.load(); }

 private:
  std::vector<std::atomic<Clock::rep>> m_times;
  std::atomic<int> m_arrived{0};
};

// A running simulator and a driver whose communication is directed at it. The factory it installs
// captures this object, so a rig must stay at its address, and only one can be in effect at a
// time.
struct Rig {
  Rig() {
    ocmmsim::Config config;
    config.reportStates = true;
    simulator = std::make_unique<ocmmsim::Simulator>(config);
    // A simulator that does not start leaves driver null, which the benchmarks test before they
    // use the rig.
    if (!simulator->Start()) return;
    MOcmmDriver::SetCommunicationFactory(
        [this](IThreadErrorHandler* threads, IRecoverableErrorHandler* recoverable) {
          return std::unique_ptr<IOcmmCommunication>(
              std::make_unique<MOcmmCommunication>(threads, recoverable, Loopback(*simulator)));
        });
    CComObject<CCoMOcmmDriver>* object = nullptr;
    CComObject<CCoMOcmmDriver>::CreateInstance(&object);
    if (object) {
      object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver.p));
    }
  }
  ~Rig() {
    // The driver goes first, while the simulator it talks to still exists. The factory is then
    // cleared because it refers to this rig, and the simulator goes last.
    driver.Release();
    MOcmmDriver::SetCommunicationFactory(nullptr);
    simulator.reset();
  }
  std::unique_ptr<ocmmsim::Simulator> simulator;
  CComPtr<ILocaliserDriverControl> driver;
};

void BM_TriggerCyclesToAddCycle(benchmark::State& state) {
  const double hz = static_cast<double>(state.range(0));
  const int count = static_cast<int>(hz * 4);  // four seconds of triggers
  Rig rig;
  if (!rig.driver || rig.driver->Connect(Document(MOcmmConnectionSettings())) != S_OK) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    // A new consumer for each iteration, so no arrival times are left over from the one before.
    CComPtr<TimingConsumer> consumer = TimingConsumer::Create(count);
    CComPtr<drivertest::FakeTriggerParameters> parameters =
        drivertest::FakeTriggerParameters::Create(consumer, 0.0);
    if (rig.driver->Initialise(Document(MOcmmMeasurementSettings(true, false)), nullptr,
                               parameters) != S_OK) {
      state.SkipWithError("not initialised");
      break;
    }
    std::vector<Clock::time_point> sent(static_cast<size_t>(count));
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / hz));
    const auto start = Clock::now();
    for (int k = 0; k < count; ++k) {
      // Each send is due at a time counted from the start, not from the previous send, so delays
      // do not add up: at 100 Hz cycle 50 is due 500 ms after the start, however late cycle 49
      // was.
      std::this_thread::sleep_until(start + k * period);
      ocmmsim::CycleItem item;
      item.values = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
      // The time stamp carries k to the consumer, which uses it to find the slot matching sent[k].
      item.timestamp = static_cast<std::uint32_t>(k);
      // Taken just before the send, so the latency includes the simulator's own sending.
      sent[static_cast<size_t>(k)] = Clock::now();
      rig.simulator->SendCycle(0, 13, {item});
    }
    if (!consumer->WaitForAll(count)) state.SkipWithError("cycles lost");
    // Reached also when cycles were lost, so the measurement is ended either way before the times
    // are evaluated.
    rig.driver->Disable();
    const std::vector<double> latencies = consumer->LatenciesUs(sent);
    // The indexing and back() below need at least one latency.
    if (latencies.empty()) {
      state.SkipWithError("nothing arrived");
      break;
    }
    state.counters["delivered"] = static_cast<double>(latencies.size());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    // The division truncates: 400 latencies give index 396, while the 100 of the 25 Hz run give
    // index 99, which is the largest, so there p99 equals max.
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    state.counters["max_us"] = latencies.back();
    // In microseconds: at 25 Hz 40000 + 50000 = 90000, at 500 Hz 2000 + 50000 = 52000.
    state.counters["bar_us"] = 1e6 / hz + MOcmmCommunication::kIdlePeriodMs * 1000.0;
  }
  rig.driver->Disconnect();
}
// One iteration already spans four seconds of triggers, from 100 cycles at 25 Hz to 2000 at 500
// Hz. Real time is used because the thread mostly sleeps.
BENCHMARK(BM_TriggerCyclesToAddCycle)
    ->Arg(25)
    ->Arg(100)
    ->Arg(500)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// A fresh driver each time: a reconnection of the same connection waits out the connector's
// opening interval instead.
void BM_ConnectToIdle(benchmark::State& state) {
  for (auto _ : state) {
    // Starting the simulator and creating the driver stay outside the measured time, as do the
    // disconnection and teardown below. What is timed is Connect and the making of its document.
    state.PauseTiming();
    auto rig = std::make_unique<Rig>();
    if (!rig->driver) {
      state.SkipWithError("no driver");
      break;
    }
    state.ResumeTiming();
    if (rig->driver->Connect(Document(MOcmmConnectionSettings())) != S_OK) {
      state.SkipWithError("no connection");
      break;
    }
    state.PauseTiming();
    rig->driver->Disconnect();
    rig.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectToIdle)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Discovery and handshake alone: the server connection's Connect.
void BM_DiscoveryAndHandshake(benchmark::State& state) {
  ocmmsim::Simulator simulator{ocmmsim::Config{}};
  if (!simulator.Start()) {
    state.SkipWithError("no simulator");
    return;
  }
  ClientIdentity identity;
  identity.ApplicationCode = 21000;
  identity.ApplicationVersion = "1.0";
  identity.ApplicationDisplayName = "bench";
  identity.OrbisTCPProtocolVersion = "2.0";
  for (auto _ : state) {
    // A new connection each time, so that every round goes through discovery and handshake again.
    OrbisTCPConnection connection(identity, nullptr, Loopback(simulator));
    if (connection.Connect("127.0.0.1") != 0) {
      state.SkipWithError("no connection");
      break;
    }
    state.PauseTiming();
    connection.Disconnect();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiscoveryAndHandshake)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A fresh platform root (registry, settings) for the run, unless one is given.
int main(int argc, char** argv) {
  // Stays empty when the variable is already set, so the removal at the end never touches a folder
  // given by the caller.
  std::string root;
  if (!std::getenv("QUORIN_ROOT")) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/ocmm-bench-XXXXXX";
    if (mkdtemp(folder)) root = folder;
    setenv("QUORIN_ROOT", root.c_str(), 1);
  }
  platform::EnsurePrivateFolder(platform::RootFolder() + "/ProgramData");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  if (!root.empty()) std::filesystem::remove_all(root);
  return 0;
}
