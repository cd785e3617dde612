// The Arvo diagnostics page over a scripted API: the property document's fields in the edits
// with their formats, "<Unknown>" for what the document does not give, the visibility rule
// (only the unavailable text while nothing can be read), the failures returned, the sink
// advised only while selected, and a connection event refreshing the page by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mcommonproperties.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"
#include "localisers/QuorinArvoServerCtrls/tests/support/fakeapi.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

namespace ui = platform::ui::testing;
using arvoctrlstest::FakeApi;
using testtext::Utf8;

// The driver and the arm as the Arvo driver describes them, with a calibrated probe.
struct Described {
  MArvoDriverProperties driver;
  MArvoDeviceProperties device;
  // The values are picked so that the page's formatting shows: 0.01234 becomes "0.0123 mm", 1.2346
  // becomes "1.235" and 6.0 becomes "6.0 mm". Tests may change a field before calling Document().
  Described() {
    driver.description = _T("Arvo arm driver");
    driver.driverVersion = _T("2.4.0.17");
    device.type = _T("Arvo_K52_7");
    device.configurationIdentity = _T("Arvo-4711");
    device.displayName = _T("Arvo K52 7-axis");
    device.serialNo = _T("4711");
    device.firmware = _T("FW 3.2");
    device.numJoints = 7;
    device.probeName = _T("Tip 6 mm");
    device.probeDiameter = 6.0;
    device.probeType = _T("Hard");
    // Governs the four calibration texts: method, date, standard deviation and condition number
    // show values only when this is set.
    device.isCalibrated = true;
    device.method = _T("Sphere");
    device.date = 1700000000;  // 2023-11-14 22:13:20 UTC
    device.stdDevError = 0.01234;
    device.condNum = 1.2346;
  }
  // Writes the document with the driver framework's own helper, so the page reads what the
  // framework writes. The hand-written document further down checks the reading without that
  // helper.
  MString Document() const {
    MString xml;
    MPropertiesHelper(driver, &device).WriteXML(xml);
    return xml;
  }
};

// Puts the page in a bare parent window and gives it a scripted API whose document describes a
// calibrated arm. The tests change the script, call UpdateDiagnostics and read the controls by id.
class ArvoDiagnosticsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    // The date is shown in local time. 22:13:20 UTC is already the next day two hours further
    // east, so without a fixed zone "11/14/23" would depend on the machine. tzset makes the C
    // library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // The parent has to be visible itself: IsWindowVisible is false for a child of a hidden
    // window, whatever the child's own state.
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 676, 304, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent);
    ASSERT_TRUE(page.Create(ArvoDiagnosticsDlgTraits::IDD, CWnd::FromHandle(parent)));
    api = arvoctrlstest::MakeFakeApi();
    api->facet->document = Described().Document();
  }
  void TearDown() override {
    // The page goes first, while its parent still exists.
    page.DestroyWindow();
    DestroyWindow(parent);
  }
  std::string Text(int id) { return ui::TextOf(ui::Find(page.m_hWnd, id)); }
  bool Shown(int id) { return IsWindowVisible(ui::Find(page.m_hWnd, id)); }
  // Only the unavailable text shows, or everything but it.
  void ExpectAvailable(bool available) {
    EXPECT_EQ(Shown(235), !available);
    for (int id : {217, 218, 219, 203, 1017, 1024}) EXPECT_EQ(Shown(id), available) << id;
    int labels = 0;
    for (HWND child = GetWindow(page.m_hWnd, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(child);
      // The labels have the ids 1101 to 1113, which makes 13. They are found by walking the
      // children, so each one is looked at.
      if (id > 1100 && id < 1114) {
        ++labels;
        EXPECT_EQ(IsWindowVisible(child) != FALSE, available);
      }
    }
    // Without this count the loop would pass on a page that had no labels.
    EXPECT_EQ(labels, 13) << "a label per text";
  }

  HWND parent = nullptr;
  cArvoDiagnostics page;
  CComPtr<CComObject<FakeApi>> api;
};

// The complete case: one update asks for the calibration facet once, and each of the 13 edits gets
// its formatted value.
TEST_F(ArvoDiagnosticsPage, ShowsTheDriverTheArmAndTheCalibratedProbe) {
  EXPECT_TRUE(Shown(203)) << "the template shows until the first update";
  EXPECT_FALSE(Shown(235));
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  ASSERT_EQ(api->facetIds.size(), 1u);
  EXPECT_EQ(api->facetIds[0], IID_IMeasurementFacetLocaliserCalibration);
  // The page's own flag must agree with what its windows show, so the tests check both.
  EXPECT_TRUE(page.IsInformationAvailable());
  const struct {
    int id;
    const char* text;
  } expected[] = {{203, "Arvo arm driver"}, {204, "2.4.0.17"}, {1025, "Arvo K52 7-axis"},
                  {1015, "4711"},           {1016, "FW 3.2"},   {1017, "7"},
                  {1018, "Tip 6 mm"},       {1020, "Hard"},     {1019, "6.0 mm"},
                  {1023, "Sphere"},         {1024, "11/14/23"}, {1021, "0.0123 mm"},
                  {1022, "1.235"}};
  for (const auto& e : expected) EXPECT_EQ(Text(e.id), e.text) << e.id;
  ExpectAvailable(true);
  platform::ui::SnapshotWindow(parent, "arvo_diagnostics_page");
}

// Here the values are present in the description but mean nothing: no calibration, a diameter of
// -1 and 0 joints. They must read as unknown rather than as "-1.0 mm" or "0", while the names
// beside them stay and the page remains available.
TEST_F(ArvoDiagnosticsPage, WhatTheDocumentDoesNotGiveStaysUnknown) {
  Described described;
  described.device.isCalibrated = false;
  described.device.probeDiameter = -1.0;
  described.device.numJoints = 0;
  api->facet->document = described.Document();
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  for (int id : {1017, 1019, 1023, 1024, 1021, 1022}) EXPECT_EQ(Text(id), "<Unknown>") << id;
  EXPECT_EQ(Text(1018), "Tip 6 mm");
  EXPECT_EQ(Text(1025), "Arvo K52 7-axis");
  ExpectAvailable(true);
}

// A property document of the Arvo driver written by hand, each element on a line of its own so
// that a test can leave one out.
const char* const kHandWritten[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<Properties xmlns=\"http://schemas.quorin.com/acq/api/v1.0/properties\">",
    "<Version type=\"int\">1</Version>",
    "<Driver>",
    "<Version type=\"int\">1</Version>",
    "<Description type=\"string\">Arvo arm driver</Description>",
    "<Version type=\"string\">2.4.0.17</Version>",
    "<SupportedDevices><Type0 type=\"string\">Arvo</Type0></SupportedDevices>",
    "<Version type=\"uint\">1</Version>",
    "</Driver>",
    "<DeviceList><Device>",
    "<Version type=\"int\">2</Version>",
    "<Type type=\"string\">Arvo_K52_7</Type>",
    "<ConfigurationIdentity type=\"string\">Arvo-4711</ConfigurationIdentity>",
    "<DisplayName type=\"string\">Arvo K52 7-axis</DisplayName>",
    "<Version type=\"uint\">1</Version>",
    "<ArmInfo>",
    "<SerialNo type=\"string\">4711</SerialNo>",
    "<FW type=\"string\">FW 3.2</FW>",
    "<NumJoints type=\"uint\">7</NumJoints>",
    "</ArmInfo>",
    "<ProbeInfo>",
    "<Name type=\"string\">Tip 6 mm</Name>",
    "<Diameter type=\"float\">6</Diameter>",
    "<Type type=\"string\">Hard</Type>",
    "<IsCalibrated type=\"bool\">1</IsCalibrated>",
    "<Method type=\"string\">Sphere</Method>",
    "<Date type=\"int\">1700000000</Date>",
    "<StdDevError type=\"float\">0.01234</StdDevError>",
    "<CondNum type=\"float\">1.2346</CondNum>",
    "</ProbeInfo>",
    "</Device></DeviceList>",
    "</Properties>",
};

// The hand-written document without the line that starts with left (none: whole).
MString HandWrittenWithout(const std::string& left) {
  // Drops every line that begins with the given text, so the text must be long enough to pick one.
  // "<Version type="string">" hits the driver's version alone, while "<Version type="int">" would
  // remove three lines.
  std::string text;
  for (const char* line : kHandWritten) {
    // rfind with position 0 looks at the start of the line and nowhere else, so an element inside
    // a line, such as Type0, is not matched.
    if (left.empty() || std::string(line).rfind(left, 0) != 0) text += line;
  }
  return testtext::T(text);
}

// Takes the fields away one at a time and checks all 13 after each, which shows both that the
// right text becomes unknown and that no other field is disturbed or left over from the update
// before.
TEST_F(ArvoDiagnosticsPage, AKeyTheDocumentLacksLeavesOnlyItsTextUnknown) {
  const struct {
    int id;
    const char* text;
    // The probe's type needs its content in the prefix as well, because the device's type line
    // begins with the same element.
    const char* element;  // the line that gives it
  } fields[] = {{203, "Arvo arm driver", "<Description "},
                {204, "2.4.0.17", "<Version type=\"string\">"},
                {1025, "Arvo K52 7-axis", "<DisplayName "},
                {1015, "4711", "<SerialNo "},
                {1016, "FW 3.2", "<FW "},
                {1017, "7", "<NumJoints "},
                {1018, "Tip 6 mm", "<Name "},
                {1019, "6.0 mm", "<Diameter "},
                {1020, "Hard", "<Type type=\"string\">Hard"},
                {1023, "Sphere", "<Method "},
                {1024, "11/14/23", "<Date "},
                {1021, "0.0123 mm", "<StdDevError "},
                {1022, "1.235", "<CondNum "}};
  // The whole document first: if it did not give all values, the runs with one line left out would
  // prove nothing.
  api->facet->document = HandWrittenWithout("");
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  for (const auto& f : fields) EXPECT_EQ(Text(f.id), f.text) << f.id;
  for (const auto& lacking : fields) {
    api->facet->document = HandWrittenWithout(lacking.element);
    ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK) << lacking.element;
    // A missing element is not a failure: the document still counts as read.
    EXPECT_TRUE(page.IsInformationAvailable()) << lacking.element;
    for (const auto& f : fields) {
      EXPECT_EQ(Text(f.id), f.id == lacking.id ? "<Unknown>" : f.text)
          << "without " << lacking.element << ": " << f.id;
    }
  }
  // Without "IsCalibrated" the probe is not calibrated: the four calibration texts are unknown.
  api->facet->document = HandWrittenWithout("<IsCalibrated ");
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  for (int id : {1023, 1024, 1021, 1022}) EXPECT_EQ(Text(id), "<Unknown>") << id;
  // The diameter belongs to the probe and not to its calibration, so it stays.
  EXPECT_EQ(Text(1019), "6.0 mm");
}

// Starts with a successful update so that there is content to hide. Disconnecting then returns
// S_OK and changes what is visible without clearing the edits.
TEST_F(ArvoDiagnosticsPage, ADisconnectedApiShowsOnlyTheUnavailableTextAndKeepsTheEdits) {
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  api->state = ConnectionStateDisconnected;
  EXPECT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  EXPECT_FALSE(page.IsInformationAvailable());
  ExpectAvailable(false);
  // The page's Text() already answers unknown, although the edit behind it still holds the old
  // value, as the next check shows.
  EXPECT_EQ(Utf8(page.Text(0)), "<Unknown>");
  EXPECT_EQ(Text(203), "Arvo arm driver") << "the hidden edits keep their contents";
  EXPECT_EQ(ui::TextOf(ui::Find(page.m_hWnd, 235)), "Diagnostic information currently unavailable.");
  // The one request dates from the first update.
  EXPECT_EQ(api->facetIds.size(), 1u) << "no facet asked for while disconnected";
  platform::ui::SnapshotWindow(parent, "arvo_diagnostics_unavailable");
}

// One case per step of the update: state, facet, null facet, properties, parsing. Errors of the
// API are passed on unchanged; a null facet and an unreadable document have no error of their own
// and give E_FAIL.
TEST_F(ArvoDiagnosticsPage, EachFailureIsReturnedWithTheInformationUnavailable) {
  const struct {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing; each receives the
    // fake it is to spoil.
    void (*script)(FakeApi&);
    HRESULT result;
  } cases[] = {
      {"connection state", [](FakeApi& a) { a.stateResult = E_UNEXPECTED; }, E_UNEXPECTED},
      {"facet", [](FakeApi& a) { a.facetResult = E_NOINTERFACE; }, E_NOINTERFACE},
      {"null facet", [](FakeApi& a) { a.nullFacet = true; }, E_FAIL},
      {"properties", [](FakeApi& a) { a.facet->result = E_ACCESSDENIED; }, E_ACCESSDENIED},
      {"unreadable document",
       [](FakeApi& a) { a.facet->document = _T("<Properties>no</Properties>"); }, E_FAIL},
  };
  for (const auto& c : cases) {
    api = arvoctrlstest::MakeFakeApi();
    api->facet->document = Described().Document();
    // Each case begins from a page that shows its information, so the unavailable state afterwards
    // must come from the scripted failure and not from the case before.
    ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK) << c.what;
    c.script(*api);
    EXPECT_EQ(page.UpdateDiagnostics(api->Api()), c.result) << c.what;
    EXPECT_FALSE(page.IsInformationAvailable()) << c.what;
    EXPECT_TRUE(Shown(235)) << c.what;
    EXPECT_FALSE(Shown(1018)) << c.what;
  }
  // A real COM object that is not an API; the page must notice this and still switch to the
  // unavailable text.
  CComPtr<IUnknown> notAnApi = api->facet->GetUnknown();
  EXPECT_EQ(page.UpdateDiagnostics(notAnApi), E_INVALIDARG);
  EXPECT_TRUE(Shown(235));
}

// Begins disconnected, so that the information can appear only through the event, as no further
// update is called by the test.
TEST_F(ArvoDiagnosticsPage, TheSinkListensOnlyWhileSelectedAndAnEventRefreshesThePage) {
  api->state = ConnectionStateDisconnected;
  ASSERT_EQ(page.UpdateDiagnostics(api->Api()), S_OK);
  EXPECT_FALSE(api->Advised()) << "not selected";
  ASSERT_EQ(page.OnSelected(), S_OK);
  EXPECT_TRUE(api->Advised());
  api->FireState(ConnectionStateConnected);
  // The page refreshes while messages are being processed, so the test pumps until the state
  // changes instead of checking at once.
  EXPECT_TRUE(ui::PumpUntil([&] { return page.IsInformationAvailable(); }));
  EXPECT_EQ(Text(1015), "4711");
  // Ends the advising, so connection events fired later no longer find this page's sink.
  ASSERT_EQ(page.OnDeselected(), S_OK);
  EXPECT_FALSE(api->Advised());
  api->state = ConnectionStateDisconnected;
  ui::Pump();
  EXPECT_TRUE(page.IsInformationAvailable()) << "no event reaches a deselected page";
}

TEST(ArvoCalibrationDate, TheSecondsAreUnsignedSoDatesAfter2038Show) {
  // This test has no fixture to set the zone, and 0 seconds would fall on 12/31/69 anywhere west
  // of UTC.
  setenv("TZ", "UTC", 1);
  tzset();
  // Zero is formatted as a date like any other count and not as unknown.
  EXPECT_EQ(Utf8(ArvoCalibrationDateText(0)), "01/01/70");
  EXPECT_EQ(Utf8(ArvoCalibrationDateText(1700000000)), "11/14/23");
  // 3000000000 s: 2065-01-24 05:20 UTC, negative as a signed count.
  EXPECT_EQ(Utf8(ArvoCalibrationDateText(static_cast<LONG>(3000000000u))), "01/24/65");
}

}  // namespace
