// The four line-scanner configuration controls as the hardware configuration dialog drives
// them: created by the ProgIDs of the components key (mixed case) in a host window and called
// by dispid; their pages fill them and follow their size, the measurement page's 2D preview
// (its library registered as an installation has it) and the region-of-interest pages' display
// following the groups they lie in; the host's null and foreign arguments are refused as the
// interface says.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "api/KeskDScannerCtrls/tests/localeapi.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variant.h"
#include "platform/testing/stubs.h"
#include "platform/ui/controls.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/olectl/olectl.h"
#include "platform/ui/render.h"
#include "platform/time/clock.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Pump;

namespace {

// The 2D scan preview's library, which the measurement page's template embeds, registered in
// each test's process.
class PreviewLibrary : public testing::Environment {
 public:
  // Runs once before the first test, so every control made later finds the preview's class
  // registered.
  void SetUp() override { controls_test::RegisterLibrary(QUORIN_SCANPREVIEW_LIBRARY); }
};
// Making the environment while globals are initialised adds it before the tests run, and the test
// framework then owns it. The pointer itself is not used again.
[[maybe_unused]] testing::Environment* const kPreviewLibrary = testing::AddGlobalTestEnvironment(new PreviewLibrary);

// A settings object map holding nothing: every request fails, as the host's does for a type
// it has no object of.
class EmptyMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(EmptyMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    // Notes the type asked for, so that a test can tell a page that asked from one that did not.
    requested = type;
    *object = nullptr;
    return E_FAIL;
  }
  // Stays 0 as long as nothing is requested.
  LONG requested = 0;
};

// A map holding one scanner measurement settings object.
class OneObjectMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(OneObjectMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable* object) override {
    // The smart pointer takes a reference of its own, so the caller may release its object.
    held = object;
    return S_OK;
  }
  // Fails for every type but the measurement settings, and for those too while nothing is held.
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    *object = type == ScannerMeasurementSettings ? held.p : nullptr;
    // The caller releases what it gets, so it needs a reference beside the map's own.
    if (*object) (*object)->AddRef();
    return *object ? S_OK : E_FAIL;
  }
  CComPtr<IXmlBstrSerializable> held;
};

// What sets the four controls apart in the tests they share.
struct ControlCase {
  const char16_t* progId;
  // True for the control that accepts even a null map and asks it for nothing.
  bool takesAnyMap;
  // True for the control that names a property page through ISpecifyPropertyPages.
  bool hasPropertyPage;
};

const ControlCase kControls[] = {
    {u"KeskDScannerCtrls.MeasSettingsCtrl.1", false, true},
    {u"KeskDScannerCtrls.RoiSettingsCtrl.1", false, false},
    {u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", false, false},
    {u"KeskDScannerCtrls.DiagnosticsCtrl.1", true, false},
};

class Controls : public testing::TestWithParam<ControlCase> {
 protected:
  // When the control cannot be created the assertion ends the test here, before its body uses a
  // missing window.
  void SetUp() override { ASSERT_EQ(host.Create(GetParam().progId, {0, 0, 400, 300}), S_OK); }

  // Wraps the two out pointers as by-reference variants, the form in which a dispatch call carries
  // them. A null pointer is passed on as it is, so that its refusal can be tested.
  HRESULT ValidationStatus(VARIANT_BOOL* valid, BSTR* hint) {
    VARIANT v = {}, h = {};
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = valid;
    h.vt = VT_BYREF | VT_BSTR;
    h.pbstrVal = hint;
    return host.Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {v, h});
  }
  // The page is the control's first child window.
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }

  // A little larger than the 400 by 300 control it holds.
  ControlHost host{QUORIN_KESKD_CTRLS_LIBRARY, 420, 320};
};

TEST_P(Controls, ThePageFillsTheControlAndFollowsItsSize) {
  const HWND page = Page();
  ASSERT_NE(page, nullptr);
  // This style lets the dialog's keyboard navigation go into the page's own fields.
  EXPECT_TRUE(GetWindowLongW(host.control(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_CHILD);
  RECT client{};
  GetClientRect(page, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  // Only the size changes; the page has to follow from the control's size message.
  SetWindowPos(host.control(), nullptr, 0, 0, 250, 180, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  GetClientRect(page, &client);
  EXPECT_EQ(client.right, 250);
  EXPECT_EQ(client.bottom, 180);
  host.Snapshot(std::string("keskd_page_") + std::to_string(&GetParam() - kControls));
}

TEST_P(Controls, TheHostsCallsAnswerAsTheInterfaceSays) {
  VARIANT_BOOL valid = VARIANT_FALSE;
  BSTR hint = nullptr;
  // Both out pointers are needed, so leaving out either one is refused.
  EXPECT_EQ(ValidationStatus(&valid, nullptr), E_INVALIDARG);
  EXPECT_EQ(ValidationStatus(nullptr, &hint), E_INVALIDARG);
  ASSERT_EQ(ValidationStatus(&valid, &hint), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE) << "no scanner: the rate is unknown, which is valid";
  // A valid page still hands out a string, an empty one, which the caller has to free.
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(SysStringLen(hint), 0u);
  SysFreeString(hint);

  // The page may be selected and left before it has been given a map or an API.
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(nullptr)}),
            GetParam().takesAnyMap ? S_OK : E_INVALIDARG);
  // The new object has no reference yet. The one taken by hand two lines below lasts through the
  // calls and is given back by map->Release.
  CComObject<EmptyMap>* map = nullptr;
  ASSERT_EQ(CComObject<EmptyMap>::CreateInstance(&map), S_OK);
  map->AddRef();
  // A map that has nothing to give is still accepted: its failing request does not become the
  // call's result.
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
  // The diagnostics control does not ask the map at all, while the other three ask for the
  // scanner's measurement settings.
  EXPECT_EQ(map->requested, GetParam().takesAnyMap ? 0 : ScannerMeasurementSettings);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(nullptr)}), E_INVALIDARG);
  // The map is a live COM object but does not answer for IQuorinApi, so it is refused just as null
  // is.
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(map)}), E_INVALIDARG)
      << "an object that is not the API";
  map->Release();

  // The API: its locale has no satellite here, so the module's own texts stay.
  const HMODULE apiLibrary = LoadLibraryA(QUORIN_API_LIBRARY);
  ASSERT_NE(apiLibrary, nullptr);
  // Registers the API's library as well, since its ProgID is looked up just below.
  const auto registerServer = reinterpret_cast<HRESULT (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(apiLibrary, "DllRegisterServer")));
  ASSERT_EQ(registerServer(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
  CComPtr<IQuorinApi> api;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                             reinterpret_cast<void**>(&api.p)),
            S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(api)}), S_OK);
  // Taking an API that has no scanner leaves the page valid.
  ASSERT_EQ(ValidationStatus(&valid, &hint), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  SysFreeString(hint);
}

TEST_P(Controls, OnlyTheMeasurementControlNamesItsPropertyPage) {
  CComQIPtr<ISpecifyPropertyPages> specify(host.unknown());
  ASSERT_TRUE(specify);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  // Controls without a page succeed with an empty list instead of failing.
  ASSERT_EQ(pages.cElems, GetParam().hasPropertyPage ? 1u : 0u);
  if (pages.cElems) EXPECT_EQ(pages.pElems[0], CLSID_KeskDScannerMeasSettingsPropPage);
  // The list belongs to the caller and comes from COM's task allocator, which also accepts the
  // null of an empty list.
  CoTaskMemFree(pages.pElems);
  DWORD status = 0;
  CComQIPtr<IOleObject> object(host.unknown());
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  // The live object has to report the same status as its class key, where it stands as decimal
  // 131473.
  EXPECT_EQ(status, 0x20191u);
}

INSTANTIATE_TEST_SUITE_P(EachControl, Controls, testing::ValuesIn(kControls));

// A rectangle of the window in the coordinates of its parent.
RECT PlaceInParent(HWND window) {
  // GetWindowRect gives screen coordinates. The null source window in the mapping means the
  // screen, and the 2 stands for the rectangle's two corner points.
  RECT place{};
  GetWindowRect(window, &place);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// Unlike PlaceInParent this leaves out the window's borders: the client rectangle starts at 0, 0
// and is then moved to where it lies in the parent.
RECT ClientInParent(HWND window) {
  RECT place{};
  GetClientRect(window, &place);
  MapWindowPoints(window, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The page's child of the text.
HWND ChildWithText(HWND page, const std::string& text) {
  // Looks at direct children only and takes the first whose text is the same to the letter; null
  // when there is none.
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (platform::ui::testing::TextOf(child) == text) return child;
  }
  return nullptr;
}

// Its extent is the group's client area less 3 and 20 pixels; it stays at the template's place
// (130, 48 dialog units: 195, 78 pixels), below the group's caption.
TEST(MeasurementPage, ThePreviewTakesItsGroupsClientAreaInsetAtEachSize) {
  ControlHost host{QUORIN_KESKD_CTRLS_LIBRARY, 820, 620};
  ASSERT_EQ(host.Create(u"KeskDScannerCtrls.MeasSettingsCtrl.1", {0, 0, 600, 400}), S_OK);
  const HWND page = GetWindow(host.control(), GW_CHILD);
  const HWND preview = platform::ui::testing::Find(page, 106);
  ASSERT_NE(preview, nullptr) << "the template's 2D scan preview";
  // Grows and then shrinks below the first size, so an inset taken from the previous size instead
  // of the group's present one would show.
  for (SIZE size : {SIZE{600, 400}, SIZE{800, 600}, SIZE{450, 330}}) {
    SetWindowPos(host.control(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    const RECT group = ClientInParent(platform::ui::testing::Find(page, 215));
    const RECT place = PlaceInParent(preview);
    EXPECT_EQ(place.left, 195) << size.cx;
    EXPECT_EQ(place.top, 78) << size.cx;
    // 23 is the 3 and the 20 together, in both directions: a group 400 pixels wide leaves 377 for
    // the preview.
    EXPECT_EQ(place.right - place.left, group.right - group.left - 23) << size.cx;
    EXPECT_EQ(place.bottom - place.top, group.bottom - group.top - 23) << size.cx;
    EXPECT_GT(place.top, group.top + 13) << "below the caption";
    EXPECT_FALSE(IsWindowEnabled(preview)) << "no scanner";
  }
  // Past the preview's paint throttle, so that the render shows it: without a cycle, no
  // warning icon.
  Sleep(100);
  const platform::gdi::Surface drawn = platform::ui::RenderWindow(preview);
  // Pixels are counted by exact colour; a comparison adds 1 or 0.
  int frame = 0, warning = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      frame += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(0x20, 0x20, 0x20);
      warning += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(255, 210, 0);
    }
  }
  EXPECT_GT(frame, 0) << "the preview draws its frame";
  EXPECT_EQ(warning, 0);
  host.Snapshot("keskd_meas_page_preview");
}

TEST(RoiPage, TheDisplayLiesOverItsGroupOnePixelWiderAndShowsNoRegionWithoutTheScanner) {
  // Both generations' pages have to place the display by the same rule.
  for (const char16_t* progId : {u"KeskDScannerCtrls.RoiSettingsCtrl.1", u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1"}) {
    ControlHost host{QUORIN_KESKD_CTRLS_LIBRARY, 820, 620};
    ASSERT_EQ(host.Create(progId, {0, 0, 600, 400}), S_OK);
    const HWND page = GetWindow(host.control(), GW_CHILD);
    // The display is found by its window text, the group it covers by its identifier.
    const HWND display = ChildWithText(page, "ROI Display");
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(IsWindowVisible(display));
    for (SIZE size : {SIZE{600, 400}, SIZE{800, 600}}) {
      SetWindowPos(host.control(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
      Pump();
      const RECT group = PlaceInParent(platform::ui::testing::Find(page, 230));
      const RECT place = PlaceInParent(display);
      EXPECT_EQ(place.left, group.left);
      EXPECT_EQ(place.top, group.top);
      // Only the right edge goes beyond the group: one ending at 300 gives a display ending at
      // 301.
      EXPECT_EQ(place.right, group.right + 1);
      EXPECT_EQ(place.bottom, group.bottom);
    }
    // No scanner: both percentages 0, the field of view without a region.
    const platform::gdi::Surface drawn = platform::ui::RenderWindow(display);
    int region = 0, field = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        // The first colour is the region's, the second the field of view's. With no region only
        // the second may appear, and it has to, or an empty drawing would pass as well.
        region += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(185, 0, 0);
        field += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(255, 153, 153);
      }
    }
    EXPECT_EQ(region, 0);
    EXPECT_GT(field, 0);
  }
}

using platform::ui::testing::Find;
using platform::ui::testing::TextOf;

class RoiPages : public testing::Test {
 protected:
  // The page of the control, handed a map with a KeskD measurement settings object whose
  // trigger range is minimum to maximum.
  HWND Show(const char16_t* progId, double minimum, double maximum) {
    // Drops the control of an earlier call before making the next, so a page returned before must
    // not be used after another Show.
    host.reset();
    host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    EXPECT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);
    CLSID clsid{};
    // The settings come from the library's own factory, because the page takes only settings of
    // the library's own class.
    EXPECT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    CComPtr<IXmlBstrSerializable> settings;
    EXPECT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &settings), S_OK);
    // The same object also offers the trigger limits, so they can be set on it without going
    // through XML.
    CComQIPtr<ITriggerSource> trigger(settings);
    trigger->SetMinimumTriggerFrequency(minimum);
    trigger->SetMaximumTriggerFrequency(maximum);
    CComObject<OneObjectMap>* map = nullptr;
    EXPECT_EQ(CComObject<OneObjectMap>::CreateInstance(&map), S_OK);
    // Takes the map's first reference; without it the control's own handling could destroy the map
    // during the call.
    CComPtr<IProfileSettingsObjectMap> held(map);
    map->held = settings;
    // The map comes before the selection, so that the page has its settings when it is shown.
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    Pump();
    return GetWindow(host->control(), GW_CHILD);
  }

  std::unique_ptr<ControlHost> host;
};

// A limit of 0 counts as not set and drops out of the text, and with both at 0 the bracket goes
// too. The others are rounded to whole numbers: 24.5 gives 25 and 120.4 gives 120.
TEST_F(RoiPages, TheFirstGenerationRateLabelGivesTheLocalisersRange) {
  const struct {
    double minimum, maximum;
    const char* label;
  } cases[] = {
      {25, 77, "frames per second (allowed range of rates 25-77 Hz)"},
      {24.5, 0, "frames per second (allowed minimum rate 25 Hz)"},
      {0, 120.4, "frames per second (allowed maximum rate 120 Hz)"},
      {0, 0, "frames per second"},
  };
  for (const auto& c : cases) {
    const HWND page = Show(u"KeskDScannerCtrls.RoiSettingsCtrl.1", c.minimum, c.maximum);
    EXPECT_EQ(TextOf(Find(page, 228)), c.label);
    // The address comparison picks the first row, so one picture is taken.
    if (&c == cases) host->Snapshot("keskd_roi_page");
  }
}

// The four labels have consecutive identifiers from 235. The second page shows just the two ends
// of its scale, 100% and 50%, and hides the two between.
TEST_F(RoiPages, TheScalesShowEachPagesStepsAndNothingIsEnabledWithoutTheScanner) {
  const struct {
    const char16_t* progId;
    const char* z[4];  // null: hidden
  } cases[] = {
      {u"KeskDScannerCtrls.RoiSettingsCtrl.1", {"100%", "78%", "50%", "25%"}},
      {u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", {"100%", nullptr, nullptr, "50%"}},
  };
  for (const auto& c : cases) {
    const HWND page = Show(c.progId, 25, 77);
    EXPECT_EQ(TextOf(Find(page, 233)), "100%");
    EXPECT_EQ(TextOf(Find(page, 234)), "50%");
    for (int i = 0; i < 4; ++i) {
      const HWND label = Find(page, 235 + i);
      // Visibility is checked for every label, but the text only for those shown, since a hidden
      // label may keep the text of the template.
      EXPECT_EQ(IsWindowVisible(label) != FALSE, c.z[i] != nullptr) << i;
      if (c.z[i]) EXPECT_EQ(TextOf(label), c.z[i]);
    }
    EXPECT_EQ(TextOf(Find(page, 227)), "0") << "no scanner: no rate";
    // The settings are there, yet the rate and the two controls for the region stay disabled until
    // a scanner can compute with them.
    for (int id : {227, 231, 232}) EXPECT_FALSE(IsWindowEnabled(Find(page, id))) << id;
    if (&c != cases) host->Snapshot("keskd_roi_g2_page");
  }
}

}  // namespace

namespace {

// The rows build on each other on one page: the name that is no locale has to leave the module's
// English texts, then the German one has to replace them. The range 25-77 stays, so the label is
// made anew from the settings and not just loaded.
TEST_F(RoiPages, TheApisLocaleBringsTheSatellitesTexts) {
  const HWND page = Show(u"KeskDScannerCtrls.RoiSettingsCtrl.1", 25, 77);
  const struct {
    const char16_t* locale;
    const char* label;
  } cases[] = {
      {u"../x", "frames per second (allowed range of rates 25-77 Hz)"},  // not a locale name
      {u"de-DE", "Bilder pro Sekunde (erlaubter Bereich 25-77 Hz)"},
  };
  for (const auto& c : cases) {
    CComObject<LocaleApi>* api = nullptr;
    ASSERT_EQ(CComObject<LocaleApi>::CreateInstance(&api), S_OK);
    // Takes the first reference; the page gets a new API object in each round and has to let go of
    // the one before.
    CComPtr<IQuorinApi> held(api);
    api->locale = c.locale;
    ASSERT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
    EXPECT_EQ(TextOf(Find(page, 228)), c.label);
  }
}

}  // namespace

namespace {

// An API that is connected but cannot make a facet: its result and error message are chosen.
class FacetlessApi : public LocaleApi {
 public:
  // Reporting a connection is what makes the page ask for a facet.
  HRESULT GetConnectionState(ConnectionState* state, IQuorinApiError**) override {
    *state = ConnectionStateConnected;
    return S_OK;
  }
  HRESULT CreateMeasurementFacet(GUID facet, IUnknown**, IQuorinApiError**) override {
    // Kept so that the test can check which facet the page wanted.
    requested = facet;
    return result;
  }
  // The default stands for a facet that is not installed; a test may choose another failure before
  // it hands over the API.
  HRESULT result = E_NOTIMPL;
  GUID requested{};
};

// E_NOTIMPL is shown as an installation problem. Another failure gets the general text, to which
// the API's message would be added after the final space.
TEST(DiagnosticsPage, AFacetThatCannotBeMadeIsReportedOnceAndLeavesTheNotConnectedTexts) {
  const struct {
    HRESULT result;
    const char* box;
  } cases[] = {
      {E_NOTIMPL, "Unable to retrieve scanner properties due to an installation problem."},
      {E_FAIL, "Unable to retrieve scanner properties. "},  // no error object: no message
  };
  for (const auto& c : cases) {
    platform::ui::testing::UiDriver driver;
    ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host.Create(u"KeskDScannerCtrls.DiagnosticsCtrl.1", {0, 0, 600, 400}), S_OK);
    const HWND page = GetWindow(host.control(), GW_CHILD);
    // Before an API is given, the six value fields already show the text for no connection.
    for (int id : {235, 236, 237, 242, 243, 244}) EXPECT_EQ(TextOf(Find(page, id)), "Unknown (not connected)");
    CComObject<FacetlessApi>* api = nullptr;
    ASSERT_EQ(CComObject<FacetlessApi>::CreateInstance(&api), S_OK);
    CComPtr<IQuorinApi> held(api);
    api->locale = u"en-US";
    api->result = c.result;
    // The box opens inside the call that follows, so its answer has to be arranged beforehand.
    driver.ExpectMessageBox(c.box, IDOK);
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
    // One failing update may not lead to several boxes.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, c.box);
    EXPECT_EQ(api->requested, IID_IMeasurementFacetHandheldScanning);
    // The failure leaves the field as it was, neither empty nor half filled.
    EXPECT_EQ(TextOf(Find(page, 236)), "Unknown (not connected)");
    if (&c == cases) host.Snapshot("keskd_diagnostics_page_not_connected");
  }
}

// The boxes serve as a counter here: the facet always fails, so the number of boxes is the number
// of updates tried.
TEST(DiagnosticsPage, ARepeatedConnectedStateUpdatesOnlyTheSelectedPage) {
  const std::string box = "Unable to retrieve scanner properties due to an installation problem.";
  platform::ui::testing::UiDriver driver;
  ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
  ASSERT_EQ(host.Create(u"KeskDScannerCtrls.DiagnosticsCtrl.1", {0, 0, 600, 400}), S_OK);
  const HWND page = GetWindow(host.control(), GW_CHILD);
  CComObject<FacetlessApi>* api = nullptr;
  ASSERT_EQ(CComObject<FacetlessApi>::CreateInstance(&api), S_OK);
  CComPtr<IQuorinApi> held(api);
  api->locale = u"en-US";
  driver.ExpectMessageBox(box, IDOK);  // each update fails with one box
  // Handing over a connected API updates the page even though it has not been selected yet.
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(held)}), S_OK);
  ASSERT_EQ(driver.MessageBoxes().size(), 1u) << "connected: updated at once";

  PostMessageW(page, 0x0857, ConnectionStateConnected, 0);  // as the API's sink posts it
  Pump();
  // No box is expected at this point, so an update of the unselected page would show as a second
  // one.
  EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "not selected: nothing";

  // Selecting the page opens no box of its own; the next expected one belongs to the state posted
  // after it.
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  driver.ExpectMessageBox(box, IDOK);
  PostMessageW(page, 0x0857, ConnectionStateConnected, 0);
  Pump();
  EXPECT_EQ(driver.MessageBoxes().size(), 2u) << "selected: updated again";

  // Losing the connection needs no facet, so the page goes back to its texts without a box.
  PostMessageW(page, 0x0857, ConnectionStateDisconnected, 0);
  Pump();
  EXPECT_EQ(driver.MessageBoxes().size(), 2u);
  EXPECT_EQ(TextOf(Find(page, 235)), "Unknown (not connected)");
}

}  // namespace

namespace {

// The measurement page without a scanner, handed a new measurement settings object whose
// default profile ("$DEFAULT", selected) has the power and exposure time given.
TEST(MeasurementPage, ShowsTheSelectedProfileRoundedAndLimitedAndStaysDisabledWithoutAScanner) {
  // The exposure is shown one higher than stored, then both values are rounded and kept within 1
  // to 100. Stored 48.5 becomes 49.5 and shows 50, and 99.6 becomes 100.6, rounds to 101 and shows
  // 100. The power is not raised first: 49.5 shows 50, and 0 shows the lower limit 1.
  const struct {
    const char* power;
    const char* exposureTime;
    const char* shownPower;
    const char* shownExposure;
  } cases[] = {
      {"1.004000000000000e+002", "9.960000000000000e+001", "100", "100"},  // 100.4; 99.6 + 1 limited
      {"0.000000000000000e+000", "0.000000000000000e+000", "1", "1"},
      {"4.950000000000000e+001", "4.850000000000000e+001", "50", "50"},  // halves away from zero
  };
  for (const auto& c : cases) {
    // A new control for each row, so that no value shown before can pass for the next.
    ControlHost host(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    ASSERT_EQ(host.Create(u"KeskDScannerCtrls.MeasSettingsCtrl.1", {0, 0, 600, 400}), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    CComPtr<IXmlBstrSerializable> settings;
    ASSERT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &settings), S_OK);
    BSTR written = nullptr;
    // The values are put in by rewriting the object's own XML, which keeps the rest of it as the
    // library wrote it.
    ASSERT_EQ(settings->WriteXmlBstr(&written), S_OK);
    std::u16string xml(written);
    SysFreeString(written);
    const std::u16string defaultName = u"<ProfileName type=\"string\">$DEFAULT</ProfileName>";
    // The search for the tags starts at this profile's name, so the first match after it is taken
    // and the profiles before it keep their values.
    std::size_t at = xml.find(defaultName);
    ASSERT_NE(at, std::u16string::npos);
    for (const auto& [tag, value] : {std::pair{"LaserPower", c.power}, {"ExposureTime", c.exposureTime}}) {
      const std::string open = "<" + std::string(tag) + " type=\"float\">";
      // The position just behind the opening tag. Both edits lie after the profile's name, so its
      // position stays right for the second one even when the first changes the text's length.
      const std::size_t from = xml.find(std::u16string(open.begin(), open.end()), at) + open.size();
      // The value ends where the closing tag begins.
      const std::size_t to = xml.find(u'<', from);
      // Widens the number character by character, which is enough for plain ASCII.
      xml.replace(from, to - from, std::u16string(value, value + std::string(value).size()));
    }
    ASSERT_EQ(settings->ReadXmlBstr(CComBSTR(xml.c_str())), S_OK);
    CComObject<OneObjectMap>* map = nullptr;
    ASSERT_EQ(CComObject<OneObjectMap>::CreateInstance(&map), S_OK);
    CComPtr<IProfileSettingsObjectMap> held(map);
    map->held = settings;
    EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    // The map is handed over twice on purpose: filling the profile list again has to replace it,
    // or the count of 2 below would be doubled.
    EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    Pump();
    const HWND page = GetWindow(host.control(), GW_CHILD);
    EXPECT_EQ(TextOf(Find(page, 209)), "Default Profile");
    // The list leaves out the profile that turns the laser off, so it has fewer entries than the
    // settings have profiles.
    EXPECT_EQ(SendMessageW(Find(page, 209), CB_GETCOUNT, 0, 0), 2) << "each profile once, $LASEROFF never";
    EXPECT_EQ(TextOf(Find(page, 208)), c.shownPower);
    EXPECT_EQ(TextOf(Find(page, 205)), c.shownExposure);
    // The values are shown from the settings alone, but changing or detecting them stays disabled
    // until there is a scanner.
    for (int id : {203, 205, 206, 207, 209, 210, 211, 224, 253}) EXPECT_FALSE(IsWindowEnabled(Find(page, id))) << id;
    if (&c == cases) host.Snapshot("keskd_meas_page");
  }
}

}  // namespace
