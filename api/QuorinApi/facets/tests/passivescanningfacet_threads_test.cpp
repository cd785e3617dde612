// The passive scanning facet over the measurement device, the test localiser driver and the
// fake scanner service: the settings document it takes, patches the client starts and stops
// itself (numbered from 1, their events on the calling thread, one patch open at a time), a
// run that ends with a patch open, button events left to the client, and Start without a
// trigger channel.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "simulators/testlocaliser/testlocaliser.h"

namespace {

using NameList = std::vector<std::string>;
using Event = std::pair<DISPID, LONG>;
using Sink = facettest::ScanningSink;

// Puts one value into one settings group: Document("PassiveScanning", "1") gives a PassiveScanning
// group whose AllowUnqualifiedMeasurement is 1. Both arguments go in unescaped, so they must not
// hold markup characters.
std::string Document(const char* group, const char* value) {
  return std::string("<Settings><") + group + "><AllowUnqualifiedMeasurement type=\"bool\">" +
         value + "</AllowUnqualifiedMeasurement></" + group + "></Settings>";
}

class PassiveScanningFacet : public facettest::ScannerTest {
 protected:
  PassiveScanningFacet() {
    facet = CreateFacet<IMeasurementFacetPassiveScanning>(IID_IMeasurementFacetPassiveScanning);
    sink = Sink::AdviseOn(facet);
  }
  // Members are destroyed in reverse order, so sink would otherwise drop its reference before
  // facet does. Releasing here lets the facet go first.
  ~PassiveScanningFacet() override { facet.Release(); }

  HRESULT Configure(const std::string& text) { return facettest::Configure(facet, text, &error); }
  // The list is taken by value because Initialise wants a pointer it may write through, which
  // data() gives only on a non-const vector.
  HRESULT Initialise(std::vector<Channel> channels) {
    return facet->Initialise(static_cast<ULONG>(channels.size()), channels.data(), &error);
  }
  // The patch events so far, and the threads they were fired on.
  std::vector<Event> PatchEvents(std::vector<std::thread::id>* threads = nullptr) {
    return facettest::PatchEvents(*sink, threads);
  }

  CComPtr<IMeasurementFacetPassiveScanning> facet;
  CComPtr<Sink> sink;
  IQuorinApiError* error = nullptr;  // the recorder makes none
};

using facettest::Started;
using facettest::Stopped;

}  // namespace

TEST_F(PassiveScanningFacet, ConfigureTakesOnlyItsOwnValidDocument) {
  // The rows fix what counts as a bool here: the digits 0, 1 and 2 pass, the word "true" does not.
  // A group without the setting, a group of another name and an unclosed document are refused as
  // well.
  const struct {
    std::string document;
    HRESULT result;
  } rows[] = {
      {Document("PassiveScanning", "1"), S_OK},
      {Document("PassiveScanning", "2"), S_OK},
      {Document("PassiveScanning", "0"), S_OK},
      {Document("HandheldScanning", "1"), E_FAIL},
      {Document("PassiveScanning", "true"), E_FAIL},
      {"<Settings><PassiveScanning/></Settings>", E_FAIL},
      {"<Settings>", E_FAIL},
  };
  for (const auto& row : rows) EXPECT_EQ(Configure(row.document), row.result) << row.document;
  // Four of the seven rows are refused and each leaves one error of the same text. The three
  // accepted rows leave none.
  EXPECT_EQ(Errors(), NameList(4, "CCoMPassiveScanningFacet.Configure:InvalidSettings"));
}

TEST_F(PassiveScanningFacet, WithoutAQualificationItMeasuresOnlyWhenAllowed) {
  // Nothing has been configured yet, so this attempt runs without the permission that the document
  // below gives.
  EXPECT_EQ(Initialise({ScanningTrigger}), E_FAIL) << "no qualification files";
  EXPECT_EQ(device->GetState(), DeviceStateError);
  // The failed attempt left the device in DeviceStateError, so it is resumed before Initialise is
  // tried again.
  device->Resume();
  ASSERT_EQ(Configure(Document("PassiveScanning", "1")), S_OK);
  EXPECT_EQ(Initialise({ScanningTrigger}), S_OK);
  EXPECT_EQ(State(facet), DeviceStateReady);
  // The same text was accepted a moment ago, so the refusal comes from the facet being initialised
  // and not from the document. Only the last error is looked at, because the failed Initialise
  // above came first.
  EXPECT_EQ(Configure(Document("PassiveScanning", "1")), E_FAIL);
  EXPECT_EQ(Errors().back(), "CCoMPassiveScanningFacet.Configure:FacetActive");
}

TEST_F(PassiveScanningFacet, TheClientStartsAndStopsEachPatch) {
  ASSERT_EQ(Configure(Document("PassiveScanning", "1")), S_OK);
  ASSERT_EQ(Initialise({ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Start(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateMeasuring);
  // Keeps the run of patch 1, so that the pointer comparison after the refused Start can tell
  // whether another run was made.
  CComPtr<pipelinetest::FakeCaptureRun> run = captureRuns.Last();
  EXPECT_EQ(facet->Start(&error), E_FAIL) << "one patch at a time";
  EXPECT_EQ(captureRuns.Last(), run) << "no second capture run is readied";
  EXPECT_EQ(facet->Stop(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  // A Stop without an open patch succeeds and still fires an event, with patch number 0. That is
  // the Stopped(0) in the list below.
  EXPECT_EQ(facet->Stop(&error), S_OK) << "nothing to close";
  ASSERT_EQ(facet->Start(&error), S_OK);
  std::vector<std::thread::id> threads;
  // The refused Start fires no event and uses up no number: the next patch that opens is 2, not 3.
  EXPECT_EQ(PatchEvents(&threads),
            (std::vector<Event>{Started(1), Stopped(1), Stopped(0), Started(2)}));
  for (const std::thread::id& thread : threads) {
    EXPECT_EQ(thread, std::this_thread::get_id()) << "patch events on the calling thread";
  }
  // An exact comparison, so it also shows that the Stop with nothing to close recorded no error.
  EXPECT_EQ(Errors(), NameList{"MHandheldScanningTriggerChannel.StartPatch:PatchOpen"});

  // Patch 2 is deliberately still open here, so Disable has to close it.
  EXPECT_EQ(facet->Disable(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateIdle);
  // Four events are already recorded and the closing of patch 2 is the fifth. It is polled for,
  // since it need not have reached the sink when Disable returns.
  ASSERT_TRUE(pipelinetest::Eventually([&] { return PatchEvents().size() == 5; }));
  EXPECT_EQ(PatchEvents().back(), Stopped(2)) << "the run ended with patch 2 open";
  EXPECT_EQ(captureRuns.Last()->ends, 1) << "the open patch's run was ended";
}

TEST_F(PassiveScanningFacet, ButtonEventsReachTheClientEvenWhenArmed) {
  ASSERT_EQ(Configure(Document("PassiveScanning", "1")), S_OK);
  ASSERT_EQ(Initialise({ScanningTrigger}), S_OK);
  ASSERT_EQ(facet->Arm(&error), S_OK);
  CComPtr<ITestLocaliserControl> script;
  // The script interface is reached through the device's own tracking connection, so the button
  // events come from the localiser the device is using.
  ASSERT_EQ(device->GetLocaliserTrackingDataConnection().QueryInterface(&script), S_OK);
  ASSERT_EQ(script->FireButtonEvent(1, ButtonEvent_ShortUp), S_OK);
  ASSERT_EQ(script->FireButtonEvent(1, ButtonEvent_Down), S_OK);
  // Both events must have arrived before the state is read. Otherwise the device could look Ready
  // only because no event had been handled yet.
  ASSERT_TRUE(root.buttons.WaitFor(2));
  EXPECT_EQ(device->GetState(), DeviceStateReady) << "no patch was started";
  script.Release();
}

TEST_F(PassiveScanningFacet, StartNeedsATriggerChannel) {
  ASSERT_EQ(Configure(Document("PassiveScanning", "1")), S_OK);
  // A tracking channel alone is enough to initialise, so the failure below belongs to Start and
  // not to the set-up.
  ASSERT_EQ(Initialise({ScanningTracking}), S_OK);
  EXPECT_EQ(facet->Start(&error), E_FAIL);
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  // Stop succeeds even without a trigger channel and reports patch 0. The refused Start adds no
  // event, which leaves Stopped(0) as the whole list.
  EXPECT_EQ(facet->Stop(&error), S_OK);
  EXPECT_EQ(Errors(), NameList{"MScanningFacetBase.StartMeasuring:NoTriggerChannel"});
  EXPECT_EQ(PatchEvents(), (std::vector<Event>{Stopped(0)}));
}
