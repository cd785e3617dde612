// A client initialises a facet again from inside one of the facet's own cycle notifications, on
// the notification thread of the channel that the new initialisation replaces (tactile, raw,
// hand-held and passive scanning, scanner calibration), after disabling it there when the
// channel is a tracking channel: the calls succeed, the new channels work and the old channel
// goes without its thread using it after it is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using pipelinetest::Eventually;

using facettest::kWaitMs;

// A client's sink of the facet events Events that, once armed, runs its action inside the
// first event of its dispid, on the thread that fires it.
template <const IID* Events>
class ActingSink : public facettest::DispatchSink<ActingSink<Events>, Events> {
 public:
  // From now on the first event of dispid runs action.
  void Arm(DISPID dispid, std::function<void()> action) {
    m_action = std::move(action);
    m_dispid = dispid;
    m_armed = true;
  }
  // The action has run.
  bool WaitDone() { return Eventually([&] { return m_done.load(); }); }

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != m_dispid || !m_armed.exchange(false)) return S_OK;
    m_action();
    m_done = true;
    return S_OK;
  }

 private:
  std::function<void()> m_action;
  std::atomic<DISPID> m_dispid{DISPID_UNKNOWN};
  std::atomic<bool> m_armed{false};
  std::atomic<bool> m_done{false};
};

class InitialiseInEvent : public facettest::ScannerTest {
 protected:
  ~InitialiseInEvent() override { MDeferredRelease::WaitForAll(); }

  template <class I>
  CComPtr<I> Make(const GUID& id, const char* settings = nullptr) {
    CComPtr<I> made = CreateFacet<I>(id);
    if (made && settings) {
      EXPECT_EQ(facettest::Configure(made, settings), S_OK);
    }
    return made;
  }
  static HRESULT Initialise(IMeasurementFacet* facet, std::vector<Channel> channels) {
    return facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), nullptr);
  }
  // Lines first..last on the newest capture run.
  void Lines(LONG first, LONG last) {
    CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
    for (LONG i = first; i <= last; ++i) {
      std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(i));
      run->AddLine(i, *stripe);
    }
  }
  // Runs inside the event: Disable (when asked for), then Initialise with channels.
  std::function<void()> Reinitialise(IMeasurementFacet* facet, std::vector<Channel> channels,
                                     bool disableFirst) {
    return [this, facet, channels, disableFirst] {
      if (disableFirst) disabled = facet->Disable(nullptr);
      initialised = Initialise(facet, channels);
    };
  }
  // A measuring facet with cycles in its trigger channel stops and is disabled; inside the
  // next trigger-cycle event (dispid of Events), which the waiting cycles bring, it is
  // initialised again with channels: Ready with a new, empty trigger channel.
  template <const IID* Events, class Facet>
  void ReinitialiseInTriggerEvent(Facet* facet, DISPID dispid, std::vector<Channel> channels) {
    CComPtr<ActingSink<Events>> sink = ActingSink<Events>::AdviseOn(facet);
    ASSERT_EQ(facet->Stop(nullptr), S_OK);
    ASSERT_EQ(facet->Disable(nullptr), S_OK);
    sink->Arm(dispid, Reinitialise(facet, channels, false));
    ASSERT_TRUE(sink->WaitDone());
    EXPECT_EQ(initialised, S_OK);
    EXPECT_EQ(State(facet), DeviceStateReady);
    ULONG remaining = 1;
    EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
    EXPECT_EQ(remaining, 0u) << "a new trigger channel";
  }
  // A facet initialised with a tracking channel is disabled and initialised again inside its
  // first tracking-cycle event (dispid of Events); then the new tracking channel, with a new
  // capture run, delivers cycles (retrieved by tracked).
  template <const IID* Events>
  void ReinitialiseInTrackingEvent(IMeasurementFacet* facet, DISPID dispid,
                                   const std::function<bool()>& tracked) {
    CComPtr<ActingSink<Events>> sink = ActingSink<Events>::AdviseOn(facet);
    ASSERT_EQ(Initialise(facet, {ScanningTracking}), S_OK);
    CComPtr<pipelinetest::FakeCaptureRun> first = captureRuns.Last();
    sink->Arm(dispid, Reinitialise(facet, {ScanningTracking}, true));
    Lines(1, 1);
    ASSERT_TRUE(sink->WaitDone());
    EXPECT_EQ(disabled, S_OK);
    EXPECT_EQ(initialised, S_OK);
    ASSERT_NE(captureRuns.Last(), first) << "a new tracking channel with a capture run of its own";
    Lines(2, 2);
    EXPECT_TRUE(Eventually(tracked)) << "the new tracking channel samples";
  }

  // The device's results inside the event.
  std::atomic<HRESULT> disabled{E_UNEXPECTED};
  std::atomic<HRESULT> initialised{E_UNEXPECTED};
};

const char kHandheldSettings[] =
    "<Settings><HandheldScanning>"
    "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
    "</HandheldScanning></Settings>";
const char kPassiveSettings[] =
    "<Settings><PassiveScanning>"
    "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
    "</PassiveScanning></Settings>";

}  // namespace

TEST_F(InitialiseInEvent, TactileTriggerNotification) {
  CComPtr<ITestLocaliserControl> script;
  ASSERT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
  auto push = [&](LONG index) {
    ASSERT_EQ(script->SignalStartAdding(), S_OK);
    LocaliserCycle cycle{index, pipelinetest::Pose(index, 0, 0), pipelinetest::Pose(0, index, 0),
                         Item1D{0.5, 0}};
    ASSERT_EQ(script->AddCycles(1, &cycle), S_OK);
    ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  };
  CComPtr<IMeasurementFacetHandheldTactile> facet =
      Make<IMeasurementFacetHandheldTactile>(IID_IMeasurementFacetHandheldTactile);
  ASSERT_EQ(Initialise(facet, {TactileTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  push(1);
  ReinitialiseInTriggerEvent<&DIID__IMeasurementFacetHandheldTactileEvents>(
      facet.p, DISPID_Tactile_OnTriggerCycleAvailable, {TactileTrigger, TactileTracking});
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  push(2);
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  CComPtr<ICycleTactile> cycle;
  ASSERT_EQ(facet->RetrieveTriggerCycle(kWaitMs, &cycle, nullptr), S_OK);
  ASSERT_TRUE(cycle);
  CycleItem6D tip{};
  ASSERT_EQ(cycle->GetProbeTipPose(&tip), S_OK);
  EXPECT_EQ(tip.position[1], 2);
  ASSERT_TRUE(Eventually([&] {
    CComPtr<ICycleTactile> tracking;
    return facet->RetrieveTrackingCycle(&tracking, nullptr) == S_OK && tracking;
  })) << "the new tracking channel samples";
  facet.Release();
  script.Release();
}

TEST_F(InitialiseInEvent, RawScanningTriggerNotification) {
  CComPtr<IMeasurementFacetScanningRaw> facet =
      Make<IMeasurementFacetScanningRaw>(IID_IMeasurementFacetScanningRaw);
  ASSERT_EQ(Initialise(facet, {ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Lines(1, 2);
  ASSERT_TRUE(Eventually([&] {
    ULONG remaining = 0;
    return facet->GetNumberOfRemainingTriggerCycles(&remaining) == S_OK && remaining == 2;
  }));
  ReinitialiseInTriggerEvent<&DIID__IMeasurementFacetHandheldScanningEvents>(
      facet.p, DISPID_Scanning_OnTriggerCycleAvailable, {ScanningTrigger, ScanningTracking});
  ASSERT_EQ(facet->Start(nullptr), S_OK);
  Lines(3, 3);
  CComPtr<ICycleScanningRaw> cycle;
  ASSERT_EQ(facet->RetrieveTriggerCycle(kWaitMs, 1, &cycle, nullptr), S_OK);
  EXPECT_TRUE(cycle) << "patch 1 of the new trigger channel";
  ASSERT_EQ(facet->Stop(nullptr), S_OK);
  facet.Release();
}

// The hand-held and the passive scanning facet, each configured to measure unqualified.
class InitialiseScanningInEvent : public InitialiseInEvent,
                                  public testing::WithParamInterface<const char*> {};

TEST_P(InitialiseScanningInEvent, TrackingNotification) {
  const bool passive = std::string(GetParam()) == "Passive";
  CComPtr<IMeasurementFacetHandheldScanning> facet = Make<IMeasurementFacetHandheldScanning>(
      passive ? IID_IMeasurementFacetPassiveScanning : IID_IMeasurementFacetHandheldScanning,
      passive ? kPassiveSettings : kHandheldSettings);
  ASSERT_TRUE(facet);
  ReinitialiseInTrackingEvent<&DIID__IMeasurementFacetHandheldScanningEvents>(
      facet, DISPID_Scanning_OnTrackingCycleAvailable, [&] {
        CComPtr<ICycleScanning> cycle;
        return facet->RetrieveTrackingCycle(&cycle, nullptr) == S_OK && cycle;
      });
  EXPECT_EQ(State(facet), DeviceStateReady);
  facet.Release();
}

INSTANTIATE_TEST_SUITE_P(Scanning, InitialiseScanningInEvent,
                         testing::Values("Handheld", "Passive"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(InitialiseInEvent, RawScanningTrackingNotification) {
  CComPtr<IMeasurementFacetScanningRaw> facet =
      Make<IMeasurementFacetScanningRaw>(IID_IMeasurementFacetScanningRaw);
  ReinitialiseInTrackingEvent<&DIID__IMeasurementFacetHandheldScanningEvents>(
      facet, DISPID_Scanning_OnTrackingCycleAvailable, [&] {
        CComPtr<ICycleScanningRaw> cycle;
        return facet->RetrieveTrackingCycle(&cycle, nullptr) == S_OK && cycle;
      });
  EXPECT_EQ(State(facet), DeviceStateReady);
  facet.Release();
}

TEST_F(InitialiseInEvent, ScannerCalibrationTrackingNotification) {
  CComPtr<IMeasurementFacetScannerCalibration> facet =
      Make<IMeasurementFacetScannerCalibration>(IID_IMeasurementFacetScannerCalibration);
  ReinitialiseInTrackingEvent<&DIID__IMeasurementFacetScannerCalibrationEvents>(
      facet, DISPID_ScannerCalibration_OnTrackingCycleAvailable, [&] {
        CComPtr<ICycleScanning> cycle;
        return facet->RetrieveTrackingCycle(&cycle, nullptr) == S_OK && cycle;
      });
  EXPECT_EQ(device->GetState(), DeviceStateInterrupted) << "the scanner is blocked again";
  CComPtr<IUnknown> control;
  EXPECT_EQ(facet->GetControl(&control, nullptr), S_OK);
  EXPECT_TRUE(control);
  control.Release();
  ASSERT_EQ(facet->Disable(nullptr), S_OK);
  facet.Release();
}
