// The control operations wait until the state changes they caused have been fired to the API's
// sinks: Connect with Disconnect, and Initialise with Disable, through the driver object, beside
// the same steps of the arm client alone, whose state changes the forwarder fires without
// anyone waiting for them. The arm server stand-in is ready at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/driverfw/tests/support/eventsink.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "localisers/QuorinFaroDriver/ccomfarodriver.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/faroarm/faroarm_model.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

// A driver whose events go to a sink that takes them at once.
class Driver {
 public:
  Driver() {
    faroarm::ArmServer::Instance().Reset();
    CComObject<CCoMFaroDriver>::CreateInstance(&m_object);
    m_object->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&control.p));
    m_sink = drivertest::EventSink::Create();
    m_sink->Advise(control);
  }
  ~Driver() {
    control->Disable();
    control->Disconnect();
  }
  MFaroCP& client() { return m_object->GetClient(); }

  CComPtr<ILocaliserDriverControl> control;

 private:
  CComObject<CCoMFaroDriver>* m_object = nullptr;
  CComPtr<drivertest::EventSink> m_sink;
};

// The tactile measurement: the probe on, the measure button's clicks.
MFaroMeasurementSettings Tactile() { return MFaroMeasurementSettings(false, false); }

void BM_DriverConnectDisconnect(benchmark::State& state) {
  Driver driver;
  for (auto _ : state) {
    if (driver.control->Connect(nullptr) != S_OK || driver.control->Disconnect() != S_OK) {
      state.SkipWithError("the connection failed");
      break;
    }
  }
}
BENCHMARK(BM_DriverConnectDisconnect)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClientConnectDisconnect(benchmark::State& state) {
  Driver driver;
  const MFaroConnectionSettings settings;
  for (auto _ : state) {
    driver.client().InternalConnect(settings);
    driver.client().InternalDisconnect(true, true);
  }
}
BENCHMARK(BM_ClientConnectDisconnect)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DriverInitialiseDisable(benchmark::State& state) {
  Driver driver;
  MString text;
  Tactile().WriteXML(text, MFaroMeasurementSettings::kGroup);
  const CComBSTR settings(static_cast<const TCHAR*>(text));
  CComPtr<drivertest::FakeConsumer> consumer = drivertest::FakeConsumer::Create();
  CComPtr<drivertest::FakeTriggerProperties> properties =
      drivertest::FakeTriggerProperties::Create();
  CComPtr<drivertest::FakeTriggerParameters> parameters =
      drivertest::FakeTriggerParameters::Create(consumer, 0.0);
  if (driver.control->Connect(nullptr) != S_OK) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    if (driver.control->Initialise(settings, properties, parameters) != S_OK ||
        driver.control->Disable() != S_OK) {
      state.SkipWithError("the measurement failed");
      break;
    }
  }
}
BENCHMARK(BM_DriverInitialiseDisable)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClientInitialiseDisable(benchmark::State& state) {
  Driver driver;
  const MFaroMeasurementSettings settings = Tactile();
  if (driver.control->Connect(nullptr) != S_OK) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    driver.client().InternalInitialise(settings);
    driver.client().InternalDisable(true);
  }
}
BENCHMARK(BM_ClientInitialiseDisable)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A fresh platform root (registry, static settings) for the run, unless one is given.
int main(int argc, char** argv) {
  std::string root;
  if (!std::getenv("QUORIN_ROOT")) {
    char folder[] = "/tmp/faro-bench-XXXXXX";
    if (mkdtemp(folder)) root = folder;
    setenv("QUORIN_ROOT", root.c_str(), 1);
  }
  platform::EnsurePrivateFolder(platform::RootFolder() + "/ProgramData");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  faroarm::ArmServer::Instance().Reset();
  CoUninitialize();
  if (!root.empty()) std::filesystem::remove_all(root);
  return 0;
}
