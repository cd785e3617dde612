// The pages with an API whose facets answer as the test says: a scanner calibration facet that
// is disconnected, in error or gives no scanner module leaves the measurement and region pages
// disabled, having been initialised on the channels each page needs; the diagnostics page
// reports a facet's failures with the error's message and survives a properties document that
// does not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/KeskDScannerCtrls/tests/localeapi.h"
#include "api/KeskDScannerCtrls/tests/measurementsettingsmap.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/testing/stubs.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Find;
using platform::ui::testing::TextOf;

namespace {

// Answers the message only; the details and the exception go to the stub.
class FakeApiError : public CComObjectRootEx<CComSingleThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(FakeApiError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR* message) override {
    *message = SysAllocString(text);
    // The message is a newly allocated BSTR, which the caller has to free.
    return S_OK;
  }
  HRESULT GetDetails(BSTR*, BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT GetException(BSTR*) override { return stubs::Unexpected(__func__); }
  // Not owned: the pointer must outlive the object, which holds for the string literals the tests
  // pass.
  const char16_t* text = u"";
};

// A new error object with the message, handed to *error.
void GiveError(const char16_t* text, IQuorinApiError** error) {
  // The object starts without a reference. The AddRef below creates the one that passes to the
  // caller with *error.
  CComObject<FakeApiError>* made = nullptr;
  ASSERT_EQ(CComObject<FakeApiError>::CreateInstance(&made), S_OK);
  made->text = text;
  made->AddRef();
  *error = made;
}

// Both facets the pages ask for, each answering as set.
class FakeFacet : public CComObjectRootEx<CComSingleThreadModel>,
                  public IMeasurementFacetScannerCalibration,
                  public IMeasurementFacetHandheldScanning {
 public:
  // One object answers for both facets, so the API below can hand out the same instance whichever
  // id is requested, and QueryInterface finds the right interface.
  BEGIN_COM_MAP(FakeFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetScannerCalibration)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldScanning)
  END_COM_MAP()

  HRESULT GetState(DeviceState* value, IQuorinApiError**) override {
    *value = state;
    return S_OK;
  }
  HRESULT Initialise(ULONG count, Channel* list, IQuorinApiError**) override {
    ++initialised;
    // Replaces the list of an earlier call. A count of 0 leaves it empty, which is what the region
    // pages are expected to produce.
    channels.assign(list, list + count);
    return S_OK;
  }
  HRESULT Disable(IQuorinApiError**) override { return S_OK; }
  HRESULT GetControl(IUnknown** control, IQuorinApiError**) override {
    // Counted before failing. With the null control this plays a facet that is ready and can be
    // initialised but has no scanner module to give.
    ++controlAsked;
    *control = nullptr;
    return E_FAIL;
  }
  HRESULT RetrieveTrackingCycle(ICycleScanning**, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetScannerProperties(BSTR* xml, IQuorinApiError** error) override {
    if (FAILED(propertiesResult)) {
      // The error object is optional: without a text the caller gets the failing result alone, and
      // *error is not touched.
      if (propertiesError) GiveError(propertiesError, error);
      return propertiesResult;
    }
    *xml = SysAllocString(properties);
    return S_OK;
  }
  HRESULT Arm(IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT Disarm(IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG*) override { return stubs::Unexpected(__func__); }
  HRESULT RetrieveTriggerCycle(ULONG, ULONG, ICycleScanning**, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetLocaliserProperties(BSTR*, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetLaserProfileList(BSTR*, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT ActivateLaserProfile(BSTR, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }

  // By default the facet is ready and its calls for properties succeed, so a test sets only what
  // should differ.
  DeviceState state = DeviceStateReady;
  int initialised = 0, controlAsked = 0;
  std::vector<Channel> channels;
  HRESULT propertiesResult = S_OK;
  const char16_t* propertiesError = nullptr;
  const char16_t* properties = u"";
};

// A connected API that hands out the facet, or fails with the result and message set.
class FacetApi : public LocaleApi {
 public:
  // The base class's locale is fixed to English.
  FacetApi() { locale = u"en-US"; }
  HRESULT GetConnectionState(ConnectionState* value, IQuorinApiError**) override {
    *value = ConnectionStateConnected;
    return S_OK;
  }
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** made, IQuorinApiError** error) override {
    // Noted before the result is chosen, so a request that fails is counted as well.
    requested.push_back(id);
    if (FAILED(facetResult)) {
      if (facetError) GiveError(facetError, error);
      return facetResult;
    }
    *made = static_cast<IMeasurementFacetScannerCalibration*>(facet);
    (*made)->AddRef();
    // The reference added above belongs to the caller. The cast is needed because the facet
    // reaches IUnknown through two interfaces and the conversion would otherwise be ambiguous.
    return S_OK;
  }

  // The plain pointer lets the tests set and read the fake's members; the smart pointer beside it
  // holds the reference that keeps the facet alive as long as the API.
  CComObject<FakeFacet>* facet = nullptr;
  CComPtr<IUnknown> facetHeld;
  HRESULT facetResult = S_OK;
  const char16_t* facetError = nullptr;
  std::vector<GUID> requested;
};

// Gives the API out twice: the returned pointer owns it, while *api is a plain pointer for
// reaching the fake's members, valid only while a reference is held. The facet is made here too,
// so tests can adjust it before the page sees the API.
CComPtr<IQuorinApi> MakeApi(CComObject<FacetApi>** api) {
  EXPECT_EQ(CComObject<FacetApi>::CreateInstance(api), S_OK);
  CComPtr<IQuorinApi> held(*api);
  EXPECT_EQ(CComObject<FakeFacet>::CreateInstance(&(*api)->facet), S_OK);
  (*api)->facetHeld = static_cast<IMeasurementFacetScannerCalibration*>((*api)->facet);
  return held;
}

struct CalibrationCase {
  const char16_t* progId;
  std::vector<Channel> channels;  // those the page initialises the facet on
  std::vector<int> ids;           // children that must be disabled
};

// The measurement page needs the tracking channel, whereas both region pages initialise the facet
// with no channels at all.
const CalibrationCase kCalibrationPages[] = {
    {u"KeskDScannerCtrls.MeasSettingsCtrl.1", {ScanningTracking}, {203, 205, 206, 207, 209, 210, 211, 224, 253}},
    {u"KeskDScannerCtrls.RoiSettingsCtrl.1", {}, {227, 231, 232}},
    {u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", {}, {227, 231, 232}},
};

class CalibrationFacetPages : public testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationFacetPages, AFacetThatIsNotUsableLeavesThePageDisabledWithoutABox) {
  const CalibrationCase& page = GetParam();
  // The first two states must stop the page before it initialises the facet. In the third it goes
  // on to ask for the control, is refused, and must end up just as disabled.
  const struct {
    DeviceState state;
    bool initialised;  // the state lets the page initialise the facet (which then gives no control)
  } states[] = {{DeviceStateDisconnected, false}, {DeviceStateError, false}, {DeviceStateReady, true}};
  for (const auto& c : states) {
    SCOPED_TRACE(c.state);
    // Driver, host, API and facet are made anew for each state, so the counters checked below
    // start at zero.
    platform::ui::testing::UiDriver driver;  // any box fails the test
    ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host.Create(page.progId, {0, 0, 600, 400}), S_OK);
    CComObject<FacetApi>* api = nullptr;
    CComPtr<IQuorinApi> held = MakeApi(&api);
    api->facet->state = c.state;
    CComPtr<IProfileSettingsObjectMap> map = MakeMeasurementSettingsMap();
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
    // Messages the page may have posted to itself are handled first, so the empty request list
    // means it did not ask, not that the request is still waiting.
    platform::ui::testing::Pump();
    EXPECT_TRUE(api->requested.empty()) << "connected but not selected: no facet yet";
    // Selection is the step that makes the page ask for its facet; the API set earlier was only
    // kept until now.
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    platform::ui::testing::Pump();

    // Fatal when empty, because the loop over the ids would then check nothing and pass.
    ASSERT_FALSE(api->requested.empty());
    for (const GUID& id : api->requested) EXPECT_EQ(id, IID_IMeasurementFacetScannerCalibration);
    // Compared as "at least once": how often the page initialises the facet or asks for its
    // control is left open.
    EXPECT_EQ(api->facet->initialised > 0, c.initialised);
    EXPECT_EQ(api->facet->controlAsked > 0, c.initialised);
    // Compared only for the ready state; in the others the list was not filled.
    if (c.initialised) EXPECT_EQ(api->facet->channels, page.channels);
    const HWND dialog = GetWindow(host.control(), GW_CHILD);
    for (int id : page.ids) EXPECT_FALSE(IsWindowEnabled(Find(dialog, id))) << id;
    EXPECT_TRUE(driver.MessageBoxes().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(EachPage, CalibrationFacetPages, testing::ValuesIn(kCalibrationPages));

constexpr char kNotConnected[] = "Unknown (not connected)";

// The failure sits at a different step in each case. In the first the facet itself is refused, so
// its properties are not reached; in the other two the facet is given and reading its properties
// fails. E_FAIL puts the error's message into the box, while E_UNEXPECTED gives a fixed
// installation text and drops the message.
TEST(DiagnosticsFacet, EachFailureIsReportedWithItsTextAndTheNotConnectedTexts) {
  const struct {
    HRESULT facetResult;
    const char16_t* facetError;
    HRESULT propertiesResult;
    const char16_t* propertiesError;
    const char* box;
  } cases[] = {
      {E_FAIL, u"The API is not connected.", S_OK, nullptr,
       "Unable to retrieve scanner properties. The API is not connected."},
      {S_OK, nullptr, E_FAIL, u"The scanner head does not answer.",
       "Unable to retrieve scanner properties. The scanner head does not answer."},
      {S_OK, nullptr, E_UNEXPECTED, u"ignored",
       "Unable to retrieve scanner properties due to an installation problem."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    platform::ui::testing::UiDriver driver;
    ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host.Create(u"KeskDScannerCtrls.DiagnosticsCtrl.1", {0, 0, 600, 400}), S_OK);
    CComObject<FacetApi>* api = nullptr;
    CComPtr<IQuorinApi> held = MakeApi(&api);
    // Set after the API is made but before the page receives it, since the page reads the
    // properties as soon as it does.
    api->facetResult = c.facetResult;
    api->facetError = c.facetError;
    api->facet->propertiesResult = c.propertiesResult;
    api->facet->propertiesError = c.propertiesError;
    // Must come before the call: this page asks for its facet while the API is being set, without
    // waiting to be selected, so the box opens inside that call.
    driver.ExpectMessageBox(c.box, IDOK);
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, c.box);
    EXPECT_EQ(driver.MessageBoxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    // One request only: after a failure the page does not try again by itself.
    ASSERT_EQ(api->requested.size(), 1u);
    EXPECT_EQ(api->requested[0], IID_IMeasurementFacetHandheldScanning);
    const HWND page = GetWindow(host.control(), GW_CHILD);
    // With nothing read, all six fields fall back to the same text.
    for (int id : {235, 236, 237, 242, 243, 244}) EXPECT_EQ(TextOf(Find(page, id)), kNotConnected) << id;
  }
}

// Tries an empty document and one cut off inside a tag. The facet reports success for both, so the
// failure arises in the page's own reading, and the box has no message of an error object to add.
TEST(DiagnosticsFacet, APropertiesDocumentThatDoesNotReadStaysInThePage) {
  for (const char16_t* document : {u"", u"<Properties><Driver"}) {
    platform::ui::testing::UiDriver driver;
    ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host.Create(u"KeskDScannerCtrls.DiagnosticsCtrl.1", {0, 0, 600, 400}), S_OK);
    CComObject<FacetApi>* api = nullptr;
    CComPtr<IQuorinApi> held = MakeApi(&api);
    api->facet->properties = document;
    driver.ExpectMessageBox("Unable to retrieve scanner properties.", IDOK);
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
    const HWND page = GetWindow(host.control(), GW_CHILD);
    EXPECT_EQ(TextOf(Find(page, 236)), kNotConnected);

    // The same from the page's message loop, selected.
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    // Registered after the selection, which is expected to bring no box of its own, and before the
    // message below is handled.
    driver.ExpectMessageBox("Unable to retrieve scanner properties.", IDOK);
    // Posted rather than sent, so the page reads the properties from within Pump, and a failure
    // there must not escape into the message loop.
    PostMessageW(page, 0x0857, ConnectionStateConnected, 0);
    platform::ui::testing::Pump();
    // One box from setting the API and one from the posted message; a further box from the
    // selection would make it three.
    EXPECT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(TextOf(Find(page, 236)), kNotConnected);
  }
}

}  // namespace
