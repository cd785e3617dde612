// The four line-scanner configuration controls as the hardware configuration dialog drives
// them: created by the ProgIDs of the components key (mixed case) in a host window and called
// by dispid; their pages fill them and follow their size; the host's null and foreign
// arguments are refused as the interface says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/resources/module.h"
#include "platform/ui/olectl/olectl.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Pump;

namespace {

// A settings object map holding nothing: every request fails, as the host's does for a type
// it has no object of.
class EmptyMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(EmptyMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable*) override { return E_NOTIMPL; }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    requested = type;
    *object = nullptr;
    return E_FAIL;
  }
  LONG requested = 0;
};

// A map holding one scanner measurement settings object.
class OneObjectMap : public CComObjectRootEx<CComSingleThreadModel>, public IProfileSettingsObjectMap {
 public:
  BEGIN_COM_MAP(OneObjectMap)
    COM_INTERFACE_ENTRY(IProfileSettingsObjectMap)
  END_COM_MAP()
  HRESULT SetSettingsObject(ProfileSettingsType, IXmlBstrSerializable* object) override {
    held = object;
    return S_OK;
  }
  HRESULT GetSettingsObject(ProfileSettingsType type, IXmlBstrSerializable** object) override {
    *object = type == ScannerMeasurementSettings ? held.p : nullptr;
    if (*object) (*object)->AddRef();
    return *object ? S_OK : E_FAIL;
  }
  CComPtr<IXmlBstrSerializable> held;
};

struct ControlCase {
  const char16_t* progId;
  bool takesAnyMap;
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
  void SetUp() override { ASSERT_EQ(host.Create(GetParam().progId, {0, 0, 400, 300}), S_OK); }

  HRESULT ValidationStatus(VARIANT_BOOL* valid, BSTR* hint) {
    VARIANT v = {}, h = {};
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = valid;
    h.vt = VT_BYREF | VT_BSTR;
    h.pbstrVal = hint;
    return host.Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {v, h});
  }
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }

  ControlHost host{QUORIN_KESKD_CTRLS_LIBRARY, 420, 320};
};

TEST_P(Controls, ThePageFillsTheControlAndFollowsItsSize) {
  const HWND page = Page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(GetWindowLongW(host.control(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_CHILD);
  RECT client{};
  GetClientRect(page, &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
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
  EXPECT_EQ(ValidationStatus(&valid, nullptr), E_INVALIDARG);
  EXPECT_EQ(ValidationStatus(nullptr, &hint), E_INVALIDARG);
  ASSERT_EQ(ValidationStatus(&valid, &hint), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE) << "no scanner: the rate is unknown, which is valid";
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(SysStringLen(hint), 0u);
  SysFreeString(hint);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(nullptr)}),
            GetParam().takesAnyMap ? S_OK : E_INVALIDARG);
  CComObject<EmptyMap>* map = nullptr;
  ASSERT_EQ(CComObject<EmptyMap>::CreateInstance(&map), S_OK);
  map->AddRef();
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
  EXPECT_EQ(map->requested, GetParam().takesAnyMap ? 0 : ScannerMeasurementSettings);

  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(nullptr)}), E_INVALIDARG);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(map)}), E_INVALIDARG)
      << "an object that is not the API";
  map->Release();

  // The API: its locale has no satellite here, so the module's own texts stay.
  const HMODULE apiLibrary = LoadLibraryA(QUORIN_API_LIBRARY);
  ASSERT_NE(apiLibrary, nullptr);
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
  ASSERT_EQ(ValidationStatus(&valid, &hint), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  SysFreeString(hint);
}

TEST_P(Controls, OnlyTheMeasurementControlNamesItsPropertyPage) {
  CComQIPtr<ISpecifyPropertyPages> specify(host.unknown());
  ASSERT_TRUE(specify);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, GetParam().hasPropertyPage ? 1u : 0u);
  if (pages.cElems) EXPECT_EQ(pages.pElems[0], CLSID_KeskDScannerMeasSettingsPropPage);
  CoTaskMemFree(pages.pElems);
  DWORD status = 0;
  CComQIPtr<IOleObject> object(host.unknown());
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x20191u);
}

INSTANTIATE_TEST_SUITE_P(EachControl, Controls, testing::ValuesIn(kControls));

using platform::ui::testing::Find;
using platform::ui::testing::TextOf;

class RoiPages : public testing::Test {
 protected:
  // The page of the control, handed a map with a KeskD measurement settings object whose
  // trigger range is minimum to maximum.
  HWND Show(const char16_t* progId, double minimum, double maximum) {
    host.reset();
    host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    EXPECT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    CComPtr<IXmlBstrSerializable> settings;
    EXPECT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &settings), S_OK);
    CComQIPtr<ITriggerSource> trigger(settings);
    trigger->SetMinimumTriggerFrequency(minimum);
    trigger->SetMaximumTriggerFrequency(maximum);
    CComObject<OneObjectMap>* map = nullptr;
    EXPECT_EQ(CComObject<OneObjectMap>::CreateInstance(&map), S_OK);
    CComPtr<IProfileSettingsObjectMap> held(map);
    map->held = settings;
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    Pump();
    return GetWindow(host->control(), GW_CHILD);
  }

  std::unique_ptr<ControlHost> host;
};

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
    if (&c == cases) host->Snapshot("keskd_roi_page");
  }
}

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
      EXPECT_EQ(IsWindowVisible(label) != FALSE, c.z[i] != nullptr) << i;
      if (c.z[i]) EXPECT_EQ(TextOf(label), c.z[i]);
    }
    EXPECT_EQ(TextOf(Find(page, 227)), "0") << "no scanner: no rate";
    for (int id : {227, 231, 232}) EXPECT_FALSE(IsWindowEnabled(Find(page, id))) << id;
    if (&c != cases) host->Snapshot("keskd_roi_g2_page");
  }
}

}  // namespace
