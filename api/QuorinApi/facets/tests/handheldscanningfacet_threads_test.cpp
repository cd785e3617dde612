// The hand-held scanning facet over the measurement device and the test localiser driver,
// without a scanner: which button events belong to a trigger, the settings it is configured
// with, the channels it takes, arming only the run it owns, and what it answers before it is
// initialised; with the fake scanner: the patches the armed triggers start and stop, the
// button events they consume, Disarm, Configure during the run, and the qualification it
// loads from the result-file store.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"
#include "api/QuorinApi/device/tests/support/classinfo.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using NameList = std::vector<std::string>;

// Names a start trigger only; a document without a stop trigger is valid too.
const char kSettings[] =
    "<Settings><HandheldScanning>"
    "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
    "<PatchStartTrigger><Button type=\"uint\">1</Button><Event type=\"string\">ShortUp</Event>"
    "</PatchStartTrigger></HandheldScanning></Settings>";

class HandheldScanningFacet : public facettest::DeviceTest {
 protected:
  HandheldScanningFacet() {
    Connect();
    facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
  }
  ~HandheldScanningFacet() override { facet.Release(); }
  HRESULT Configure(const char* text) { return facettest::Configure(facet, text, &error); }

  IQuorinApiError* error = nullptr;  // the recorder makes none
  CComPtr<IMeasurementFacetHandheldScanning> facet;
};

using facettest::PatchEvent;
using facettest::PatchEvents;
using facettest::Started;
using facettest::Stopped;

// A button that no trigger of these tests uses.
constexpr BYTE kUnusedButton = 9;

// Settings with the start and stop triggers (button, event name) and whether unqualified
// measurement is allowed.
std::string TriggerSettings(int startButton, const char* startEvent, int stopButton,
                            const char* stopEvent, bool allowUnqualified = true) {
  // Builds one trigger group. Names and values are inserted as they are, without escaping, so they
  // must not contain markup characters.
  auto trigger = [](const char* group, int button, const char* event) {
    return std::string("<") + group + "><Button type=\"uint\">" + std::to_string(button) +
           "</Button><Event type=\"string\">" + event + "</Event></" + group + ">";
  };
  // AllowUnqualifiedMeasurement has to come before the triggers: the settings reader refuses a
  // document that has it after one.
  return std::string("<Settings><HandheldScanning><AllowUnqualifiedMeasurement type=\"bool\">") +
         (allowUnqualified ? "1" : "0") + "</AllowUnqualifiedMeasurement>" +
         trigger("PatchStartTrigger", startButton, startEvent) +
         trigger("PatchStopTrigger", stopButton, stopEvent) + "</HandheldScanning></Settings>";
}

// The facet of a device with the fake scanner, its events recorded.
class HandheldScanningRun : public facettest::ScannerTest {
 protected:
  HandheldScanningRun() {
    facet = CreateFacet<IMeasurementFacetHandheldScanning>(IID_IMeasurementFacetHandheldScanning);
    // Advised before any test can initialise the facet, so the record starts with the first patch.
    sink = facettest::ScanningSink::AdviseOn(facet);
  }
  // Releases the facet while the sink reference is still held; by member order alone the sink's
  // would go first.
  ~HandheldScanningRun() override { facet.Release(); }

  HRESULT Configure(const std::string& text) { return facettest::Configure(facet, text, &error); }
  HRESULT Initialise() {
    Channel channel = ScanningTrigger;
    return facet->Initialise(1, &channel, &error);
  }
  // Offers the button event to the device as the driver's reach it (queued on its scheduler),
  // then an unused button's: true when the facet consumed the first, so that only the unused
  // one reached the root object.
  bool Press(BYTE button, ButtonEvent event) {
    // The count before the press is the base for both checks below, since the records of earlier
    // presses stay in the root object.
    const size_t before = root.buttons.Count();
    device->OnLocaliserButtonEvent(button, event);
    device->OnLocaliserButtonEvent(kUnusedButton, ButtonEvent_Down);
    // The events are handled in the order they were queued, so once the unused button is the last
    // record, the first event has been dealt with as well. The size check is needed because an
    // earlier Press also left the unused button as the last record.
    EXPECT_TRUE(pipelinetest::Eventually([&] {
      const auto records = root.buttons.Values();
      return records.size() > before && records.back().button == kUnusedButton;
    }));
    // With 4 records before, a consumed event leaves 5 and one that was passed on leaves 6.
    return root.buttons.Count() == before + 1;
  }
  // The patch events, once count have come.
  std::vector<PatchEvent> PatchEventsOnceThere(size_t count) {
    // Patch events arrive later than the state change, hence the wait. It ends at count or more,
    // so a surplus event that is already there still breaks the caller's comparison; on a timeout
    // the shorter list is returned and the test has failed.
    EXPECT_TRUE(pipelinetest::Eventually([&] { return PatchEvents(*sink).size() >= count; }));
    return PatchEvents(*sink);
  }

  IQuorinApiError* error = nullptr;  // the recorder makes none
  CComPtr<IMeasurementFacetHandheldScanning> facet;
  CComPtr<facettest::ScanningSink> sink;
};

}  // namespace

// Down belongs with every event, as it opens each kind of press; otherwise only events of the same
// kind, short, long or double, belong together. LongDown against LongUp reads row 2, column 3, a
// '1', while ShortUp against LongUp reads row 1, column 3, a '0'.
TEST(HandheldScanningButtons, ARelatedEventBelongsToTheTrigger) {
  // Rows: incoming; columns: configured; both Down, ShortUp, LongDown, LongUp, DoubleDown,
  // DoubleUp.
  const char* table[] = {"111111", "110000", "101100", "101100", "100011", "100011"};
  for (int incoming = 0; incoming < 6; ++incoming) {
    for (int configured = 0; configured < 6; ++configured) {
      EXPECT_EQ(CCoMHandheldScanningFacet::ButtonEventMatches(
                    static_cast<ButtonEvent>(incoming), static_cast<ButtonEvent>(configured)),
                table[incoming][configured] == '1')
          << incoming << " " << configured;
    }
  }
  // 6 lies just past the last event. Down is the strictest choice for the configured side, because
  // all six real events match it.
  EXPECT_FALSE(CCoMHandheldScanningFacet::ButtonEventMatches(static_cast<ButtonEvent>(6),
                                                             ButtonEvent_Down));
}

// Each facet with events gives the class information a control's host reads: its coclass, its
// own interface as the default one and its events as the default source.
TEST_F(HandheldScanningFacet, ClassInformationNamesTheCoclassItsInterfaceAndItsEvents) {
  // The passive and the raw scanning rows expect the hand-held scanning events as their source, so
  // a sink for those events serves three of the facets; coclass and default interface differ in
  // every row.
  const struct {
    const char* name;
    const IID& facetId;
    const CLSID& coclass;
    const IID& events;
  } rows[] = {
      {"hand-held scanning", IID_IMeasurementFacetHandheldScanning,
       CLSID_CCoMHandheldScanningFacet, DIID__IMeasurementFacetHandheldScanningEvents},
      {"hand-held tactile", IID_IMeasurementFacetHandheldTactile, CLSID_CCoMHandheldTactileFacet,
       DIID__IMeasurementFacetHandheldTactileEvents},
      {"passive scanning", IID_IMeasurementFacetPassiveScanning, CLSID_CCoMPassiveScanningFacet,
       DIID__IMeasurementFacetHandheldScanningEvents},
      {"raw scanning", IID_IMeasurementFacetScanningRaw, CLSID_CCoMScanningRawFacet,
       DIID__IMeasurementFacetHandheldScanningEvents},
      {"scanner calibration", IID_IMeasurementFacetScannerCalibration,
       CLSID_CCoMScannerCalibrationFacet, DIID__IMeasurementFacetScannerCalibrationEvents},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = CreateFacet<IUnknown>(row.facetId);
    ASSERT_TRUE(made);
    devicetest::ExpectClassInfo(made, row.coclass, row.facetId, row.events);
  }
}

TEST_F(HandheldScanningFacet, ConfigureTakesOnlyValidSettings) {
  EXPECT_EQ(Configure(kSettings), S_OK);
  // The group is there but lacks AllowUnqualifiedMeasurement, which has no default.
  EXPECT_EQ(Configure("<Settings><HandheldScanning/></Settings>"), E_FAIL);
  // Well formed, but event names are case-sensitive. This failure starts in the settings reader,
  // so the recorded name is the reader's and not Configure's InvalidSettings.
  EXPECT_EQ(Configure("<Settings><HandheldScanning>"
                      "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
                      "<PatchStopTrigger><Button type=\"uint\">1</Button>"
                      "<Event type=\"string\">shortup</Event></PatchStopTrigger>"
                      "</HandheldScanning></Settings>"),
            E_FAIL);
  scheduler.Disable();
  context.reset();
  // The same text was accepted at the top of the test, so the refusal can only come from the
  // missing context.
  EXPECT_EQ(Configure(kSettings), E_FAIL);
  // One name for each of the three refused calls, in call order; the accepted one leaves none.
  EXPECT_EQ(facettest::ErrorObjects::Names(),
            (NameList{"CCoMHandheldScanningFacet.Configure:InvalidSettings",
                   "MMeasurementFacetSettingsHandheldScanning.GetButtonEventFromString:"
                   "UnknownButtonEventName",
                   "CCoMHandheldScanningFacet.Configure:ApiUnavailable"}));
}

TEST_F(HandheldScanningFacet, OnlyScanningChannelsAreAccepted) {
  // The unsupported channel comes second, so the whole list has to be checked before anything is
  // set up for the first.
  Channel channels[] = {ScanningTracking, TactileTrigger};
  EXPECT_EQ(facet->Initialise(2, channels, &error), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(),
            NameList{"MHandheldScanningFacetBase.Initialise:ChannelNotSupported"});
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the device is not touched";
}

TEST_F(HandheldScanningFacet, BeforeInitialiseItOwnsNothing) {
  // Arm needs an initialised facet and is refused, whereas Disarm and Disable below succeed with
  // nothing to do, so a client may call them at any time.
  EXPECT_EQ(facet->Arm(&error), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(), NameList{"MHandheldScanningFacetBase.Arm:FacetNotActive"});
  EXPECT_EQ(facet->Disarm(&error), S_OK);
  // Starts at 1 so that the 0 below must have been written by the facet.
  ULONG remaining = 1;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u);
  CComPtr<ICycleScanning> cycle;
  // No cycle is not an error: S_OK comes with a null cycle, so a client has to test the pointer
  // and not only the result.
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, 0, &cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(nullptr, &error), E_POINTER);
  EXPECT_EQ(facet->Disable(&error), S_OK);
  CComPtr<IProvideClassInfo2> info;
  // The class information answers without Initialise, since a host reads it to find the events it
  // should connect to.
  ASSERT_EQ(facet.QueryInterface(&info), S_OK);
  GUID source{};
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, DIID__IMeasurementFacetHandheldScanningEvents));
}

TEST_F(HandheldScanningRun, ArmedTriggersStartAndStopPatchesAndConsumeTheirRelatedEvents) {
  // Different buttons and different kinds of event, so that a match on the button alone or on the
  // event alone shows up as a wrong row.
  ASSERT_EQ(Configure(TriggerSettings(1, "ShortUp", 2, "LongUp")), S_OK);
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Arm(&error), S_OK);
  // The rows are steps of one sequence, each starting in the state the previous one left, so their
  // order matters. Being consumed is not the same as having an effect: the second ShortUp of
  // button 1 is swallowed but starts no further patch. Button 1 with LongUp passes through
  // although LongUp is the stop event, because that trigger is on button 2.
  const struct {
    BYTE button;
    ButtonEvent event;
    bool consumed;
    DeviceState after;
  } rows[] = {
      {1, ButtonEvent_Down, true, DeviceStateReady},          // related to the start trigger
      {1, ButtonEvent_ShortUp, true, DeviceStateMeasuring},   // starts patch 1
      {1, ButtonEvent_ShortUp, true, DeviceStateMeasuring},   // the start trigger, measuring
      {1, ButtonEvent_LongUp, false, DeviceStateMeasuring},   // related to neither
      {3, ButtonEvent_ShortUp, false, DeviceStateMeasuring},  // another button
      {2, ButtonEvent_LongDown, true, DeviceStateMeasuring},  // related to the stop trigger
      {2, ButtonEvent_LongUp, true, DeviceStateReady},        // stops patch 1
      {2, ButtonEvent_LongUp, true, DeviceStateReady},        // the stop trigger, ready
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Press(row.button, row.event), row.consumed) << int(row.button) << " " << row.event;
    // Can be read at once: Press returns only after the event has been handled.
    EXPECT_EQ(device->GetState(), row.after) << int(row.button) << " " << row.event;
  }
  // Eight presses yield just these two events; the related and repeated ones add none.
  EXPECT_EQ(PatchEventsOnceThere(2), (std::vector<PatchEvent>{Started(1), Stopped(1)}));
}

TEST_F(HandheldScanningRun, OneTriggerForStartAndStopAlternates) {
  // With identical triggers the device state decides what a press means: in Ready it starts a
  // patch, while measuring it stops the running one.
  ASSERT_EQ(Configure(TriggerSettings(1, "ShortUp", 1, "ShortUp")), S_OK);
  ASSERT_EQ(Initialise(), S_OK);
  ASSERT_EQ(facet->Arm(&error), S_OK);
  for (DeviceState after : {DeviceStateMeasuring, DeviceStateReady, DeviceStateMeasuring}) {
    EXPECT_TRUE(Press(1, ButtonEvent_ShortUp));
    EXPECT_EQ(device->GetState(), after);
  }
  // Patch numbers count up within one run. The third press leaves patch 2 open, so no second stop
  // is expected.
  EXPECT_EQ(PatchEventsOnceThere(3), (std::vector<PatchEvent>{Started(1), Stopped(1), Started(2)}));
}

TEST_F(HandheldScanningRun, OnlyAnArmedFacetConsumesButtonsAndDisarmStopsTheRunningPatch) {
  ASSERT_EQ(Configure(TriggerSettings(1, "ShortUp", 2, "ShortUp")), S_OK);
  ASSERT_EQ(Initialise(), S_OK);
  // Initialise alone does not claim the buttons: the event travels on to the root object and the
  // device stays in Ready.
  EXPECT_FALSE(Press(1, ButtonEvent_ShortUp)) << "not armed yet";
  EXPECT_EQ(device->GetState(), DeviceStateReady);
  ASSERT_EQ(facet->Arm(&error), S_OK);
  EXPECT_TRUE(Press(1, ButtonEvent_ShortUp));
  ASSERT_EQ(device->GetState(), DeviceStateMeasuring);
  EXPECT_EQ(facet->Disarm(&error), S_OK);
  EXPECT_EQ(device->GetState(), DeviceStateReady) << "the patch was stopped";
  EXPECT_EQ(facet->Disarm(&error), S_OK) << "in Ready: nothing to stop";
  // Button 2 is the stop trigger and would be consumed by an armed facet even in Ready, so a
  // pass-through proves that Disarm took effect.
  EXPECT_FALSE(Press(2, ButtonEvent_ShortUp)) << "disarmed";
  ASSERT_EQ(facet->Arm(&error), S_OK);
  EXPECT_TRUE(Press(1, ButtonEvent_ShortUp));
  // A stop sent by the second Disarm would stand between Stopped(1) and Started(2). The number 2
  // also shows that disarming and arming again does not restart the count.
  EXPECT_EQ(PatchEventsOnceThere(3), (std::vector<PatchEvent>{Started(1), Stopped(1), Started(2)}))
      << "the second Disarm stopped nothing";
}

TEST_F(HandheldScanningRun, ConfigureIsRefusedWhileTheFacetOwnsTheRun) {
  ASSERT_EQ(Configure(TriggerSettings(1, "ShortUp", 2, "ShortUp")), S_OK);
  ASSERT_EQ(Initialise(), S_OK);
  // The lock lasts from Initialise to Disable, whether the facet is armed or not.
  EXPECT_EQ(Configure(TriggerSettings(3, "ShortUp", 4, "ShortUp")), E_FAIL) << "not armed";
  EXPECT_EQ(Errors(), NameList{"CCoMHandheldScanningFacet.Configure:FacetActive"});
  ASSERT_EQ(facet->Arm(&error), S_OK);
  // Button 1 would mean nothing under the refused settings, so its being consumed shows that they
  // replaced no part of the old ones.
  EXPECT_TRUE(Press(1, ButtonEvent_ShortUp)) << "the first settings hold";
  // Called while patch 1 is still measuring: Disable needs neither a stop nor a Disarm first.
  ASSERT_EQ(facet->Disable(&error), S_OK);
  EXPECT_EQ(Configure(TriggerSettings(3, "ShortUp", 4, "ShortUp")), S_OK) << "after the run";
}

TEST_F(HandheldScanningRun, TheNewestQualificationOfThePairIsLoaded) {
  // A qualification file the reader refuses.
  const auto spoil = [](const std::string& folder, const std::string& date) {
    // Overwrites a file that WriteQualification has made, so it must run after that call. The name
    // is simply appended, so folder has to end with a slash.
    std::ofstream(folder + "TL-0001-Kesk D100_4711-" + date + ".qlf", std::ios::trunc)
        << "not a qualification";
  };
  // From the fifth digit on kOlder is the larger of the two, so only a comparison led by the first
  // four digits finds kNewer.
  const std::string kNewer = "202001011200";
  const std::string kOlder = "201912312359";
  // Allowing unqualified measurement helps only where there is no qualification at all. The two
  // half-written pairs fail although it is allowed, because an incomplete pair counts as corrupt
  // storage and not as absent.
  const struct {
    const char* name;
    std::function<void(const std::string&)> write;
    bool allowUnqualified;
    const char* error;  // the innermost error, or none
  } rows[] = {
      {"none", [](const std::string&) {}, false,
       "MHandheldScanningFacetBase.LoadLatestQualification:NoQualification"},
      {"none, unqualified allowed", [](const std::string&) {}, true, nullptr},
      {"no velocity file",
       [&](const std::string& folder) {
         facettest::WriteQualification(folder, kNewer, true, false);
       },
       true, "MHandheldScanningFacetBase.LoadLatestQualification:QualificationStorageCorrupt"},
      {"no qualification file",
       [&](const std::string& folder) {
         facettest::WriteQualification(folder, kNewer, false, true);
       },
       true, "MHandheldScanningFacetBase.LoadLatestQualification:QualificationStorageCorrupt"},
      {"the newer one readable",
       [&](const std::string& folder) {
         facettest::WriteQualification(folder, kOlder);
         facettest::WriteQualification(folder, kNewer);
         // Initialise must still succeed: the older file is not needed once a newer one exists.
         spoil(folder, kOlder);
       },
       false, nullptr},
      {"the newer one spoilt",
       [&](const std::string& folder) {
         facettest::WriteQualification(folder, kOlder);
         facettest::WriteQualification(folder, kNewer);
         // The intact older pair is no substitute: the facet reports the read error instead of
         // quietly measuring with outdated data.
         spoil(folder, kNewer);
       },
       false, "MHandheldScanningFacetBase.LoadQualificationInfo:Read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A folder for each row keeps the files of one row from being found by the next. mkdtemp fills
    // in the six X in place, and they must end the text, so the slash is added only afterwards.
    std::string folder = std::string(testing::TempDir()) + "qualificationXXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder += "/";
    context->persistencePath = testtext::T(folder);
    row.write(folder);
    // Succeeds in every row: the store is consulted by Initialise, not by Configure.
    ASSERT_EQ(Configure(TriggerSettings(1, "ShortUp", 2, "ShortUp", row.allowUnqualified)), S_OK);
    if (row.error == nullptr) {
      EXPECT_EQ(Initialise(), S_OK);
      EXPECT_EQ(State(facet), DeviceStateReady);
      // Without this the next row's Configure would be refused, as the facet would still own the
      // run.
      EXPECT_EQ(facet->Disable(&error), S_OK);
      continue;
    }
    EXPECT_EQ(Initialise(), E_FAIL);
    // Earlier rows leave their chains behind, so the last chain is the one of this row; its front
    // is the innermost error.
    const auto chains = facettest::ErrorObjects::Chains();
    ASSERT_FALSE(chains.empty());
    ASSERT_FALSE(chains.back().empty());
    EXPECT_EQ(chains.back().front(), row.error);
    EXPECT_EQ(device->GetState(), DeviceStateError);
    // The failed Initialise has left the device in the error state, which must be cleared before
    // the next row initialises again.
    device->Resume();
  }
}
