// The raw scanning facet over the measurement device, the test localiser driver and the fake
// scanner service: the channels it takes, patches the client starts and stops (their events on
// the calling thread, cycles retrieved by patch), the end of a run with a patch open, tracking
// cycles and their events, repeated status texts dropped, and the scanner's presets and
// properties.
#include <gtest/gtest.h>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using NameList = std::vector<std::string>;
using Event = std::pair<DISPID, LONG>;
using Sink = facettest::ScanningSink;
using pipelinetest::Eventually;

using facettest::kWaitMs;

class RawScanningFacet : public facettest::ScannerTest {
 protected:
  RawScanningFacet() {
    facet = CreateFacet<IMeasurementFacetScanningRaw>(IID_IMeasurementFacetScanningRaw);
    // The sink is attached before a test can initialise the facet, so the events of a run are
    // recorded from its beginning.
    sink = Sink::AdviseOn(facet);
  }
  ~RawScanningFacet() override { facet.Release(); }

  HRESULT Initialise(std::vector<Channel> channels) {
    return facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
  }
  // Lines first..last on the newest capture run.
  void Lines(LONG first, LONG last) {
    // The newest run is looked up on each call, so lines go to the patch started last. Call this
    // only after a Start, or after initialising with a tracking channel, has readied a run.
    CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
    for (LONG i = first; i <= last; ++i) {
      std::unique_ptr<MScanStripe2D> stripe(pipelinetest::Stripe(i));
      run->AddLine(i, *stripe);
    }
  }
  // Events keep their order of arrival, so back() of the result is the latest of that kind.
  std::vector<Event> EventsOf(DISPID first, DISPID second = DISPID_UNKNOWN) {
    std::vector<Event> chosen;
    for (const Event& event : sink->events.Values()) {
      if (event.first == first || event.first == second) chosen.push_back(event);
    }
    return chosen;
  }
  std::vector<Event> PatchEvents() { return facettest::PatchEvents(*sink); }
  ULONG CycleNumber(ICycleScanningRaw* cycle) {
    ULONG number = 0;
    EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
    return number;
  }

  CComPtr<IMeasurementFacetScanningRaw> facet;
  CComPtr<Sink> sink;
  IQuorinApiError* error = nullptr;  // the recorder makes none
};

using facettest::Started;
using facettest::Stopped;

}  // namespace

TEST_F(RawScanningFacet, OnlyScanningChannelsAreTaken) {
  // The unsupported channel comes second in the first list and first in the last one, so a
  // supported neighbour on either side must not let a list through.
  const std::vector<Channel> refused[] = {{ScanningTracking, static_cast<Channel>(4)},
                                          {TactileTrigger},
                                          {TactileTracking, ScanningTrigger}};
  for (const auto& channels : refused) EXPECT_EQ(Initialise(channels), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the device is not touched";
  EXPECT_EQ(Errors(), NameList(3, "MScanningRawFacetBase.Initialise:ChannelNotSupported"));

  // An empty list is valid and brings the facet to Ready. Retrieval then returns S_OK with a null
  // cycle, so a caller has to test the pointer and not only the result code.
  ASSERT_EQ(Initialise({}), S_OK);
  EXPECT_EQ(State(facet), DeviceStateReady);
  CComPtr<ICycleScanningRaw> cycle;
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, 0, &cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  // Starts at 1 so that the expected 0 can only have been written by the call.
  ULONG remaining = 1;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(facet->Start(&error), E_FAIL);
  EXPECT_EQ(Errors().back(), "MScanningFacetBase.StartMeasuring:NoTriggerChannel");
}

TEST_F(RawScanningFacet, PatchesAreStartedAndStoppedByTheClient) {
  ASSERT_EQ(Initialise({ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Start(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring);
  Lines(1, 2);
  ASSERT_EQ(facet->Stop(&error), S_OK);
  ASSERT_EQ(facet->Start(&error), S_OK);
  Lines(3, 4);
  CComPtr<ICycleScanningRaw> cycle;
  // Patch 2 is still open, so its lines may not be cycles yet and the call is given time to wait.
  // Asking for patch 2 drops cycles 1 and 2 and returns 3.
  ASSERT_EQ(facet->RetrieveTriggerCycle(kWaitMs, 2, &cycle, &error), S_OK);
  ASSERT_TRUE(cycle);
  EXPECT_EQ(CycleNumber(cycle), 3u) << "patch 1's cycles were discarded";
  ASSERT_EQ(facet->Stop(&error), S_OK);
  EXPECT_EQ(facet->Stop(&error), S_OK) << "no patch to close";
  // The second Stop found no patch and is the Stopped(0) at the end. It does not repeat number 2.
  EXPECT_EQ(PatchEvents(),
            (std::vector<Event>{Started(1), Stopped(1), Started(2), Stopped(2), Stopped(0)}));
  ULONG remaining = 0;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  // Of the four lines, 1 and 2 were discarded and 3 was retrieved, which leaves cycle 4.
  EXPECT_EQ(remaining, 1u);
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, 0, nullptr, &error), E_POINTER);
}

TEST_F(RawScanningFacet, TheEndOfTheRunClosesTheOpenPatchOnce) {
  ASSERT_EQ(Initialise({ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Start(&error), S_OK);
  Lines(1, 3);
  // Held before Disable so that the count of ends can be read after the run is over.
  CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
  ASSERT_EQ(facet->Disable(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // The state change to Idle comes after the patch event on the event thread.
  ASSERT_TRUE(Eventually([&] {
    // The list can still be empty on early tries, and back() on an empty vector is undefined, so
    // emptiness is tested first.
    const std::vector<Event> states = EventsOf(DISPID_Scanning_OnStateChange);
    return !states.empty() && states.back().second == DeviceStateIdle;
  }));
  // Compared only once the Idle event is in, so a second closing event fired ahead of it would
  // show up here.
  EXPECT_EQ(PatchEvents(), (std::vector<Event>{Started(1), Stopped(1)}));
  EXPECT_EQ(run->ends, 1);
  ULONG remaining = 0;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 3u) << "the patch's cycles stay retrievable";
}

TEST_F(RawScanningFacet, TrackingCyclesFlowFromInitialisation) {
  // No Start follows: the tracking run takes lines as soon as the facet is initialised.
  ASSERT_EQ(Initialise({ScanningTracking}), S_OK);
  Lines(1, 1);
  ASSERT_TRUE(sink->cycleEvents.WaitFor(1));
  EXPECT_EQ(sink->cycleEvents.Values().front().first, DISPID_Scanning_OnTrackingCycleAvailable);
  CComPtr<ICycleScanningRaw> cycle;
  ASSERT_TRUE(Eventually([&] {
    // S_OK alone can come with a null cycle, so both are tested. Polling ends with the first cycle
    // received, so each call gets an empty pointer to fill.
    return facet->RetrieveTrackingCycle(&cycle, &error) == S_OK && cycle != nullptr;
  }));
  // Starts at 9 so that the 0 of a tracking cycle must have been written by the call.
  ULONG patch = 9;
  EXPECT_EQ(cycle->GetPatchNumber(&patch), S_OK);
  EXPECT_EQ(patch, 0u);
}

TEST_F(RawScanningFacet, ARepeatedStatusTextIsPassedOnOnce) {
  ASSERT_EQ(Initialise({}), S_OK);
  CComPtr<ITestLocaliserControl> script;
  ASSERT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
  for (const char16_t* text : {u"one", u"one", u"three"}) {
    ASSERT_EQ(script->PostStatusMessage(CComBSTR(text)), S_OK);
  }
  // Delivery by the localiser does not yet mean that the sink has recorded the events, so the
  // count is polled as well.
  ASSERT_EQ(script->WaitUntilDelivered(kWaitMs), S_OK);
  ASSERT_TRUE(Eventually([&] { return EventsOf(DISPID_Scanning_OnStatusMessage).size() >= 2; }));
  // The values are the text lengths, 3 for "one" and 5 for "three". The texts must differ in
  // length for the events to be told apart.
  EXPECT_EQ(EventsOf(DISPID_Scanning_OnStatusMessage),
            (std::vector<Event>{{DISPID_Scanning_OnStatusMessage, 3},
                                {DISPID_Scanning_OnStatusMessage, 5}}));
  script.Release();
}

TEST_F(RawScanningFacet, TheScannerOperationsServeTheDevicesScanner) {
  // This has to run before Initialise, while the device has no acquisition. The call succeeds with
  // an empty list and is not an error.
  CComBSTR none;
  ASSERT_EQ(facet->GetLaserProfileList(&none, &error), S_OK);
  EXPECT_TRUE(none.View().empty()) << "no acquisition, no presets";
  ASSERT_EQ(Initialise({ScanningTrigger}), S_OK);
  CComBSTR names;
  ASSERT_EQ(facet->GetLaserProfileList(&names, &error), S_OK);
  EXPECT_EQ(names.View(), u"$DEFAULT\nShiny") << "one name a line, nothing around them";
  EXPECT_EQ(facet->ActivateLaserProfile(CComBSTR(u"Shiny"), &error), S_OK);
  {
    // The fake scanner's record is read under its mutex. The inner block gives the lock back
    // before the facet is called again.
    const std::lock_guard lock(scanner.mutex);
    EXPECT_EQ(scanner.appliedProfile, u"Shiny");
  }
  CComBSTR properties;
  ASSERT_EQ(facet->GetScannerProperties(&properties, &error), S_OK);
  EXPECT_NE(properties.View().find(u"ConfigurationIdentity"), std::u16string_view::npos);
  // Checked before the failing calls below, so the operations up to here are known to have
  // recorded nothing.
  EXPECT_EQ(Errors(), NameList{});

  EXPECT_EQ(facet->GetLaserProfileList(nullptr, &error), E_POINTER);
  EXPECT_EQ(facet->GetScannerProperties(nullptr, &error), E_POINTER);
  EXPECT_EQ(facet->ActivateLaserProfile(CComBSTR(u"Matt"), &error), E_FAIL);
  // The list holds one entry for three failing calls: the two null pointers are refused without a
  // recorded error, and only the unknown preset leaves one.
  EXPECT_EQ(Errors(),
            NameList{"MScannerControlConnectionKeskDFamily.GetDynamicSettingsPreset:NoSuchPreset"});
}
