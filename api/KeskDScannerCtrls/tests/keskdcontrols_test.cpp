// The four line-scanner configuration controls as the hardware configuration dialog drives
// them: created by the ProgIDs of the components key (mixed case) in a host window and called
// by dispid; their pages fill them and follow their size; the host's null and foreign
// arguments are refused as the interface says.
#include <gtest/gtest.h>

#include <string>

#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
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

}  // namespace
