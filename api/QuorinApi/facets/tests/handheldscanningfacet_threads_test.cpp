// The hand-held scanning facet over the measurement device and the test localiser driver,
// without a scanner: which button events belong to a trigger, the settings it is configured
// with, the channels it takes, arming only the run it owns, and what it answers before it is
// initialised.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"
#include "api/QuorinApi/facets/tests/support/facettest.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/oleaut/ccombstr.h"

namespace {

using Names = std::vector<std::string>;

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
  HRESULT Configure(const char* text) {
    CComBSTR document(testtext::T(text));
    CComPtr<IMeasurementFacetConfiguration> configuration;
    EXPECT_EQ(facet.QueryInterface(&configuration), S_OK);
    return configuration->Configure(document, &error);
  }

  IQuorinApiError* error = nullptr;  // the recorder makes none
  CComPtr<IMeasurementFacetHandheldScanning> facet;
};

}  // namespace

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
  EXPECT_FALSE(CCoMHandheldScanningFacet::ButtonEventMatches(static_cast<ButtonEvent>(6),
                                                             ButtonEvent_Down));
}

TEST_F(HandheldScanningFacet, ConfigureTakesOnlyValidSettings) {
  EXPECT_EQ(Configure(kSettings), S_OK);
  EXPECT_EQ(Configure("<Settings><HandheldScanning/></Settings>"), E_FAIL);
  EXPECT_EQ(Configure("<Settings><HandheldScanning>"
                      "<AllowUnqualifiedMeasurement type=\"bool\">1</AllowUnqualifiedMeasurement>"
                      "<PatchStopTrigger><Button type=\"uint\">1</Button>"
                      "<Event type=\"string\">shortup</Event></PatchStopTrigger>"
                      "</HandheldScanning></Settings>"),
            E_FAIL);
  scheduler.Disable();
  context.reset();
  EXPECT_EQ(Configure(kSettings), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(),
            (Names{"CCoMHandheldScanningFacet.Configure:InvalidSettings",
                   "MMeasurementFacetSettingsHandheldScanning.GetButtonEventFromString:"
                   "UnknownButtonEventName",
                   "CCoMHandheldScanningFacet.Configure:ApiUnavailable"}));
}

TEST_F(HandheldScanningFacet, OnlyScanningChannelsAreAccepted) {
  Channel channels[] = {ScanningTracking, TactileTrigger};
  EXPECT_EQ(facet->Initialise(2, channels, &error), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(),
            Names{"MHandheldScanningFacetBase.Initialise:ChannelNotSupported"});
  EXPECT_EQ(device->GetState(), DeviceStateIdle) << "the device is not touched";
}

TEST_F(HandheldScanningFacet, BeforeInitialiseItOwnsNothing) {
  EXPECT_EQ(facet->Arm(&error), E_FAIL);
  EXPECT_EQ(facettest::ErrorObjects::Names(), Names{"MHandheldScanningFacetBase.Arm:FacetNotActive"});
  EXPECT_EQ(facet->Disarm(&error), S_OK);
  ULONG remaining = 1;
  EXPECT_EQ(facet->GetNumberOfRemainingTriggerCycles(&remaining), S_OK);
  EXPECT_EQ(remaining, 0u);
  CComPtr<ICycleScanning> cycle;
  EXPECT_EQ(facet->RetrieveTriggerCycle(0, 0, &cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(&cycle, &error), S_OK);
  EXPECT_FALSE(cycle);
  EXPECT_EQ(facet->RetrieveTrackingCycle(nullptr, &error), E_POINTER);
  EXPECT_EQ(facet->Disable(&error), S_OK);
  CComPtr<IProvideClassInfo2> info;
  ASSERT_EQ(facet.QueryInterface(&info), S_OK);
  GUID source{};
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, DIID__IMeasurementFacetHandheldScanningEvents));
}
