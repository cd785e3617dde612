// The communication states' settings documents: each state's toolbar table with its access
// level, the probe settings and the active probe each imposes, what the tactile state reports
// as a change, and the scanner's trigger periods; the server's button tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunicationstate.h"

namespace ocmm_states_test {

using testtext::Utf8;

// A server document with a tactile probe and a scanner selected.
ORBISSettings Document() {
  // Both serials are needed: the tactile and the scanning state each raise an error when the probe
  // they activate is not selected.
  ORBISSettings document;
  document.GetProbeSelection().SetSelectedHalcySerialNumber("H-17");
  document.GetProbeSelection().SetSelectedVexscanProbeSerialNumber("V-3");
  return document;
}

// Gives the name of the last entry in the exception's error list, or an empty text when nothing
// was raised. The names have the form "Class.Method:Error", so a test can tell which check refused
// the call.
std::string Raised(IOrbisSettingsConfigurator& state, const MOcmmMeasurementSettings* settings,
                   ORBISSettings& document) {
  try {
    state.ConfigureOrbisSettings(settings, document);
  } catch (const MException& error) {
    return Utf8(error.GetError(error.GetCount() - 1)->GetName());
  }
  return "";
}

TEST(OcmmCommunicationStates, EachStateImposesItsToolbarTable) {
  struct Case {
    const char* name;
    int state;  // 1 Inactive, 2 ActiveTactile, 3 ActiveScanning
    bool triggering;
    int enables[12];
    bool toolbar;
  };
  // Columns are toolbar rows 0 to 11. Rows 8 and 11 are 2 in every case. A triggered tactile
  // measurement differs from an untriggered one in row 0 only, while a triggered scan sets all the
  // other rows to 0 and also switches the toolbar itself off.
  const Case cases[] = {
      {"inactive", 1, false, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true},
      {"tactile", 2, false, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true},
      {"tactile triggered", 2, true, {0, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true},
      {"scanning", 3, false, {1, 0, 1, 1, 0, 0, 1, 1, 2, 0, 1, 2}, true},
      {"scanning triggered", 3, true, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New states for each case, because the tactile state behaves differently on its first call
    // and must not carry that over.
    MOcmmCommunicationStateInactive inactive;
    MOcmmCommunicationStateActiveTactile tactile;
    MOcmmCommunicationStateActiveScanning scanning;
    // The null at index 0 lets the case's state number, 1 to 3, be used as the index directly.
    IOrbisSettingsConfigurator* states[] = {nullptr, &inactive, &tactile, &scanning};
    MOcmmMeasurementSettings measurement(c.state == 3, c.triggering);
    // The expected frequency starts at 0, which the scanning state refuses when triggered, so a
    // usable 100 Hz is set for all cases.
    measurement.SetExpectedTriggerFrequency(100.0);
    ORBISSettings document = Document();
    // The result tells whether the document was changed, which it must be here since it starts
    // without the state's table.
    EXPECT_TRUE(states[c.state]->ConfigureOrbisSettings(&measurement, document));
    const CToolbarConfig& toolbar = document.GetToolbarConfiguration();
    for (int row = 0; row < 12; ++row) {
      int level = 0;
      EXPECT_EQ(toolbar.GetEnable(static_cast<CToolbarConfig::Row>(row), &level), c.enables[row])
          << row;
      EXPECT_EQ(level, 192) << row;
    }
    EXPECT_EQ(toolbar.GetEnableToolbar(), c.toolbar);
  }
}

TEST(OcmmCommunicationStates, InactiveReleasesTheProbeAndTactileSelectsTheHalcyOnce) {
  ORBISSettings document = Document();
  MOcmmCommunicationStateInactive inactive;
  // The inactive state needs no measurement settings and accepts null; the tactile state refuses
  // it, as checked at the end.
  EXPECT_TRUE(inactive.ConfigureOrbisSettings(nullptr, document));
  // This is a reference into the document, so it shows the effect of each later call without being
  // fetched again.
  KProbeSettings& halcy = document.GetHalcy();
  EXPECT_TRUE(halcy.GetAllowActiveProbeSwitching());
  EXPECT_TRUE(halcy.GetAlwaysReuse());
  EXPECT_EQ(halcy.GetScanButtonMode(), 3);
  EXPECT_EQ(document.GetProbeSelection().GetSelectedActiveProbeSerialNumber(), "");
  EXPECT_EQ(document.GetProbeSelection().GetActiveProbeType(), 3);

  MOcmmCommunicationStateActiveTactile tactile;
  const MOcmmMeasurementSettings triggered(false, true);
  EXPECT_TRUE(tactile.ConfigureOrbisSettings(&triggered, document));
  EXPECT_FALSE(halcy.GetAllowActiveProbeSwitching());
  EXPECT_FALSE(halcy.GetAlwaysReuse()) << "the first call";
  EXPECT_EQ(halcy.GetScanButtonMode(), 0);
  EXPECT_EQ(document.GetProbeSelection().GetSelectedActiveProbeSerialNumber(), "H-17");
  EXPECT_EQ(document.GetProbeSelection().GetActiveProbeType(), 0);
  // Nothing left to change; a later call leaves "AlwaysReuse" alone.
  EXPECT_FALSE(tactile.ConfigureOrbisSettings(&triggered, document));
  // Setting the flag back by hand shows that only the first call clears it: the next call reports
  // no change and leaves it true.
  halcy.SetAlwaysReuse(true);
  EXPECT_FALSE(tactile.ConfigureOrbisSettings(&triggered, document));
  EXPECT_TRUE(halcy.GetAlwaysReuse());

  // A document without a selected Halcy serial gives the state no probe to activate, so it raises
  // instead of going on.
  ORBISSettings none;
  EXPECT_EQ(Raised(tactile, &triggered, none),
            "MOcmmCommunicationStateActiveTactile.ConfigureOrbisSettings:NoHalcy");
  EXPECT_EQ(Raised(tactile, nullptr, document),
            "MOcmmCommunicationStateActiveTactile.ConfigureOrbisSettings:ArgumentNull");
}

TEST(OcmmCommunicationStates, TheScannerTriggersAtItsPeriods) {
  MOcmmCommunicationStateActiveScanning scanning;
  ORBISSettings document = Document();
  // Untriggered: internal triggers at 25 Hz, 40000 us.
  const MOcmmMeasurementSettings untriggered(true, false);
  ASSERT_TRUE(scanning.ConfigureOrbisSettings(&untriggered, document));
  VexscanProbeSettings& scanner = document.GetVexscanProbe();
  EXPECT_TRUE(scanner.GetUseInternalTriggers());
  EXPECT_EQ(scanner.GetInternalTriggerCyclePeriod_us(), 40000);
  // The period of the trigger source not in use is set to 0; the triggered case below mirrors this
  // for the internal period.
  EXPECT_EQ(scanner.GetExternalTriggerCyclePeriod_us(), 0);
  EXPECT_EQ(document.GetProbeSelection().GetSelectedActiveProbeSerialNumber(), "V-3");
  EXPECT_EQ(document.GetProbeSelection().GetActiveProbeType(), 1);

  // Triggered at 100 Hz: the 10000 us period less the 100 us grey zone, shortened by a tenth:
  // 9900 / 1.1 = 9000 us.
  MOcmmMeasurementSettings triggered(true, true);
  triggered.SetExpectedTriggerFrequency(100.0);
  ASSERT_TRUE(scanning.ConfigureOrbisSettings(&triggered, document));
  EXPECT_FALSE(scanner.GetUseInternalTriggers());
  EXPECT_EQ(scanner.GetInternalTriggerCyclePeriod_us(), 0);
  // The tolerance of 1 allows for 9900 / 1.1 landing just beside 9000 in floating point before it
  // becomes a whole number.
  EXPECT_NEAR(scanner.GetExternalTriggerCyclePeriod_us(), 9000, 1);

  // At 20000 Hz the period is 50 us, shorter than the 100 us grey zone, so nothing would be left
  // after subtracting it. Infinity gives a period of zero, and 0 Hz gives no finite period. All
  // three end in the same error.
  for (double frequency : {std::numeric_limits<double>::infinity(), 0.0, 20000.0}) {
    SCOPED_TRACE(frequency);
    triggered.SetExpectedTriggerFrequency(frequency);
    EXPECT_EQ(Raised(scanning, &triggered, document),
              "MOcmmCommunicationStateActiveScanning.ConfigureOrbisSettings:GreyZone");
  }
  ORBISSettings none;
  EXPECT_EQ(Raised(scanning, &untriggered, none),
            "MOcmmCommunicationStateActiveScanning.ConfigureOrbisSettings:NoVexscanProbe");
}

TEST(OcmmButtonTables, MapTheServersIndexToAButtonAndItsEventKind) {
  struct Case {
    int index;
    BYTE tactile, scanner;
  };
  // The cases are the first and last index of each range. Indices 0 to 3, 20 to 23 and 24 to 27
  // each belong to one button, while 4 to 19 share one. The scanner's number is the tactile one
  // shifted by two, modulo 4.
  const Case cases[] = {{0, 1, 3},  {3, 1, 3},  {4, 0, 2},  {19, 0, 2},
                        {20, 3, 1}, {23, 3, 1}, {24, 2, 0}, {27, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    for (bool scanner : {false, true}) {
      // 99 is no button in the table, so an output left unwritten is noticed.
      BYTE button = 99;
      ButtonEvent event = ButtonEvent_DoubleUp;
      ASSERT_TRUE(MOcmmCommunication::MapButton(c.index, scanner, button, event));
      EXPECT_EQ(button, scanner ? c.scanner : c.tactile);
      // The event kind is the index modulo 4: index 23 gives kind 3 and index 24 starts again at
      // 0.
      EXPECT_EQ(static_cast<int>(event), c.index % 4);
    }
  }
  BYTE button = 0;
  ButtonEvent event = ButtonEvent_Down;
  // -1 and 28 lie just outside the range 0 to 27 and are refused for either probe.
  EXPECT_FALSE(MOcmmCommunication::MapButton(-1, false, button, event));
  EXPECT_FALSE(MOcmmCommunication::MapButton(28, true, button, event));
}

}  // namespace ocmm_states_test
