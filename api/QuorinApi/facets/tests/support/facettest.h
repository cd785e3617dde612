// Helpers of the facet tests: a root object that enters itself into the context registry
// while it lives and hands out one measurement device, the error chains the facets turned into
// error objects, fake capture runs under the scanner service's ProgID, a recorder of a facet's
// events, and the fixture of a measurement device on the test localiser driver with all of
// them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "api/QuorinApi/device/tests/support/fakescanner.h"
#include "api/QuorinApi/facets/facethandlers.h"
#include "api/QuorinApi/facets/imeasurementcontext.h"
#include "api/QuorinApi/facets/measurementfacets.h"
#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "api/QuorinApi/pipeline/tests/support/fakecapturerun.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "platform/testing/stubs.h"

namespace facettest {

// How long a test waits for a cycle or an event the facet owes it, in ms.
constexpr ULONG kWaitMs = 10000;

// Errors of the facets' threads, dropped.
class ThreadErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
};

class TestContext final : public IMeasurementContext {
 public:
  explicit TestContext(MHandheldMeasurementDeviceSynchronised* device)
      : device(device), id(MApiContextRegistry::Register(this)) {}
  ~TestContext() { MApiContextRegistry::Unregister(id); }

  MString GetLocaleName() override { return _T("en-US"); }
  MString GetPersistencePath() override { return persistencePath; }
  // A ready document for the ready types (520, 528), the scanner's measurement settings for
  // 258, a measurement document for the others.
  MString GetCurrentProfileXmlInfo(LONG type) override {
    if (type == 258) return scannerMeasurementSettings;
    return type == 520 || type == 528 ? MString(_T("<Ready/>")) : MString(_T("<Measurement/>"));
  }
  IHandheldMeasurementDevice* GetMeasurementDevice() override { return device; }
  // Recorded, then passed on to the device.
  void OnSpontaneousMeasurementFacetError(const MException& error) override {
    errors.Add(error);
    device->OnSpontaneousMeasurementFacetError(error);
  }
  // Counted.
  void OnUnhandledException(EXCEPTION_POINTERS*) override { ++crashes; }

  MHandheldMeasurementDeviceSynchronised* device;
  const DWORD id;
  MString persistencePath = _T("/tmp/");
  MString scannerMeasurementSettings = _T("<Measurement/>");
  devicetest::Recorder<MException> errors;
  std::atomic<int> crashes{0};
};

// While it lives, every error object a facet makes records its chain's outermost name here.
class ErrorObjects {
 public:
  ErrorObjects();
  ~ErrorObjects();
  ErrorObjects(const ErrorObjects&) = delete;
  ErrorObjects& operator=(const ErrorObjects&) = delete;

  static std::vector<std::string> Names();
  // The whole chains, innermost error first.
  static std::vector<std::vector<std::string>> Chains();
};

// While it lives, the scanner service's capture-run class makes fake capture runs (before any
// other server of the class registered later); the last one made stays reachable.
class CaptureRuns {
 public:
  CaptureRuns();
  CComPtr<pipelinetest::FakeCaptureRun> Last();
  int Made();

 private:
  std::mutex m_mutex;
  CComPtr<pipelinetest::FakeCaptureRun> m_last;
  int m_made = 0;
  devicetest::ClassRegistration m_registration;
};

// A facet as its channels see it: counts the cycle notifications.
class ChannelEvents : public IHandheldTrackingChannelEventHandler,
                      public IHandheldTriggerChannelEventHandler {
 public:
  void RaiseEventTrackingCycleAvailable() override { ++tracking; }
  void RaiseEventTriggerCycleAvailable() override { ++trigger; }
  std::atomic<int> tracking{0};
  std::atomic<int> trigger{0};
};

// Advises sink on facet's connection point of events; it stays advised while the facet lives.
void Advise(IUnknown* facet, const IID& events, IUnknown* sink);
// The facet's Configure with the settings document text; E_NOINTERFACE for a facet without
// IMeasurementFacetConfiguration.
HRESULT Configure(IUnknown* facet, const std::string& text, IQuorinApiError** error = nullptr);

// The base of a client's sink of a facet's events (the dispatch interface Events), without
// type information: Derived takes the events in its Invoke.
template <class Derived, const IID* Events>
class DispatchSink : public CComObjectRootEx<CComMultiThreadModel>,
                     public stubs::NoTypeInfo<IDispatch> {
 public:
  BEGIN_COM_MAP(DispatchSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(*Events, IDispatch)
  END_COM_MAP()

  // A new sink advised on facet's connection point of Events; it stays advised while the
  // facet lives.
  static CComPtr<Derived> AdviseOn(IUnknown* facet) {
    CComObject<Derived>* made = nullptr;
    EXPECT_EQ(CComObject<Derived>::CreateInstance(&made), S_OK);
    CComPtr<Derived> sink(made);
    Advise(facet, *Events, made->GetUnknown());
    return sink;
  }

};

// A client's sink of a facet's events (the dispatch interface Events): records (dispid, the
// integer argument, or the text's length for a text; -1 without an argument or for another
// one), the cycle events apart from the others.
template <const IID* Events>
class EventSink : public DispatchSink<EventSink<Events>, Events> {
 public:
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    LONG value = -1;
    if (params->cArgs == 1) {
      const VARIANT& argument = params->rgvarg[0];
      if (argument.vt == VT_I4) value = argument.lVal;
      if (argument.vt == VT_BSTR) value = static_cast<LONG>(SysStringLen(argument.bstrVal));
    }
    (params->cArgs == 0 ? cycleEvents : events).Add({dispid, value});
    return S_OK;
  }

  devicetest::Recorder<std::pair<DISPID, LONG>> events;
  devicetest::Recorder<std::pair<DISPID, LONG>> cycleEvents;
};

// A sink of the scanning facets' events, and the patch events it records.
using ScanningSink = EventSink<&DIID__IMeasurementFacetHandheldScanningEvents>;
using PatchEvent = std::pair<DISPID, LONG>;
constexpr PatchEvent Started(LONG patch) { return {DISPID_Scanning_OnPatchStarted, patch}; }
constexpr PatchEvent Stopped(LONG patch) { return {DISPID_Scanning_OnPatchStopped, patch}; }
// The patch events sink was told of, in order, and (when given) the threads they came on.
std::vector<PatchEvent> PatchEvents(ScanningSink& sink,
                                    std::vector<std::thread::id>* threads = nullptr);

// The result-file store's files of a qualification of the test localiser ("TL-0001") and the
// fake scanner ("Kesk D100_4711") stamped date (YYYYMMDDhhmm), in folder: the qualification
// (.qlf) and its velocity compensation (.svc, a Vinta with the parameter set), each when asked
// for.
void WriteQualification(const std::string& folder, const std::string& date,
                        bool qualification = true, bool velocity = true,
                        const MParametersCompensatorVelocity& set = {});

// A measurement device bound to a test root object, its scheduler enabled, and the facets'
// error objects recorded; Connect connects it to the test localiser driver.
class DeviceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(devicetest::RegisterTestLocaliser(), S_OK); }

  DeviceTest();
  // ReleaseDevice.
  ~DeviceTest() override;

  // Disconnects the device, stops its scheduler and lets the root object and the device go.
  void ReleaseDevice();

  // With the scanner of scannerDriverId (none by default) and its connection settings.
  void Connect(const GUID& scannerDriverId = kScannerDriverIdNone,
               const TCHAR* scannerSettings = _T("<NoScanner/>"));
  // A new facet made by its facet id for the test's root object, as interface I.
  template <class I>
  CComPtr<I> CreateFacet(const GUID& facetId);
  // The state the facet reports.
  static DeviceState State(IMeasurementFacet* facet);
  // The error objects' names so far.
  static std::vector<std::string> Errors() { return ErrorObjects::Names(); }

  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  devicetest::FakeRoot root;
  ThreadErrors threadErrors;
  MMeasurementDeviceScheduler scheduler{&threadErrors};
  std::unique_ptr<MHandheldMeasurementDeviceSynchronised> device =
      std::make_unique<MHandheldMeasurementDeviceSynchronised>(&root, &scheduler, &root, &root);
  std::unique_ptr<TestContext> context = std::make_unique<TestContext>(device.get());
  ErrorObjects errors;
};

template <class I>
CComPtr<I> DeviceTest::CreateFacet(const GUID& facetId) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(CreateMeasurementFacetObject(facetId, context->id, &made), S_OK);
  CComPtr<I> facet;
  if (made) {
    EXPECT_EQ(made.QueryInterface(&facet), S_OK);
  }
  return facet;
}

// The device connected to the test localiser driver and a KeskD scanner of the fake scanner
// service, whose capture runs are the fake ones; the profile's scanner measurement settings
// are valid and the persistence path is a fresh folder.
class ScannerTest : public DeviceTest {
 protected:
  ScannerTest();
  // The device goes before the scanner service it is connected to.
  ~ScannerTest() override { ReleaseDevice(); }

  CaptureRuns captureRuns;  // before the scanner service's own capture-run class
  devicetest::FakeScanner scanner;
};

// A tactile facet of a device connected to the test localiser driver.
class TactileFacetTest : public DeviceTest {
 protected:
  TactileFacetTest() {
    Connect();
    facet = CreateFacet<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  }
  ~TactileFacetTest() override { facet.Release(); }

  CComPtr<IMeasurementFacetHandheldTactile> facet;
};

// A raw scanning facet of the device connected to the driver and the fake scanner.
class RawScanningFacetTest : public ScannerTest {
 protected:
  RawScanningFacetTest() {
    facet = CreateFacet<IMeasurementFacetScanningRaw>(IID_IMeasurementFacetScanningRaw);
  }
  ~RawScanningFacetTest() override { facet.Release(); }

  CComPtr<IMeasurementFacetScanningRaw> facet;
};

// The initialised facet is ready, measures once started and stops.
template <class Facet>
void ExpectMeasures(Facet* facet) {
  DeviceState state = DeviceStateDisconnected;
  EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
  EXPECT_EQ(state, DeviceStateReady);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
  EXPECT_EQ(state, DeviceStateMeasuring);
  EXPECT_EQ(facet->Stop(nullptr), S_OK);
}

}  // namespace facettest
