// The hardware configuration dialog on the line scanner's road, as a client opens it through
// the API's GUI factory: the API, the scanner service, the line-scanner driver, the general
// controls, the scanner families, the 2D scan preview and the line-scanner controls registered
// as a client's machine has them, the scanner controller simulator on loopback, and a stand-in
// for the Arvo driver's control library (its settings objects, no pages).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/KeskDScannerCtrls/tests/multithreadedapartment.h"
#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/ui/outbar.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/scancontroller/sim_protocol.h"

namespace keskd_road {

using platform::ui::testing::ClickAt;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

constexpr UINT kOutlookBar = 202, kPageCaption = 206;

// The visible descendant `id` of root, or null.
inline HWND FindVisible(HWND root, int id) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND found = FindVisible(child, id)) return found;
  }
  return nullptr;
}

inline HWND FindText(HWND root, const std::string& text) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && TextOf(child) == text) return child;
    if (HWND found = FindText(child, text)) return found;
  }
  return nullptr;
}

// The captions of the selected folder's items.
inline std::vector<std::string> Items(HWND bar) {
  std::vector<std::string> captions;
  const auto folder = static_cast<WPARAM>(SendMessageW(bar, OBM_GETSELFOLDER, 0, 0));
  const auto count = SendMessageW(bar, OBM_GETITEMCOUNT, folder, 0);
  for (int i = 0; i < count; ++i) {
    char16_t text[64] = {};
    OUTBARTEXT item{i, text, 64};
    SendMessageW(bar, OBM_GETITEMTEXT, folder, reinterpret_cast<LPARAM>(&item));
    captions.push_back(platform::Utf16ToUtf8(text));
  }
  return captions;
}

// Clicks down the outlook bar's middle until the page of the caption shows.
inline bool ShowPage(HWND dialog, const std::string& caption) {
  const HWND bar = platform::ui::testing::Find(dialog, kOutlookBar);
  const HWND shown = platform::ui::testing::Find(dialog, kPageCaption);
  RECT client{};
  GetClientRect(bar, &client);
  for (int y = 0; y < client.bottom && TextOf(shown) != caption; y += 6) {
    ClickAt(bar, {client.right / 2, y});
    Pump();
  }
  return TextOf(shown) == caption;
}

// The localiser's settings as a stand-in for the Arvo driver's control library, which is not on
// this road: each object keeps the profile's document as it was read.
class CKeptSettings : public CComObjectRootEx<CComMultiThreadModel>, public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CKeptSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  HRESULT ReadXmlBstr(BSTR xml) override {
    m_document.Empty();
    return m_document.AppendBSTR(xml);
  }
  HRESULT WriteXmlBstr(BSTR* xml) override { return m_document.CopyTo(xml); }

 private:
  CComBSTR m_document;
};

constexpr CLSID kKeptSettingsFactory = {0x4F0C2D51, 0x7A3B, 0x4C1E, {0x9D, 0x2A, 0x61, 0x5E, 0x8B, 0x0F, 0x33, 0xA7}};
constexpr char16_t kKeptSettingsFactoryProgId[] = u"KeskDHostingTest.KeptSettingsFactory.1";

class CKeptSettingsFactory : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CKeptSettingsFactory, &kKeptSettingsFactory>,
                             public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CKeptSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
  HRESULT CreateSettingsObject(ProfileSettingsType, IXmlBstrSerializable** settings) override {
    CComObject<CKeptSettings>* made = nullptr;
    CComObject<CKeptSettings>::CreateInstance(&made);
    return made->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  }
};

inline void SetText(const std::u16string& key, const char16_t* name, const std::u16string& text) {
  HKEY root = key.starts_with(u"SOFTWARE") ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

class HostedOnTheRoad : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                            QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                           &reason))
        << reason;
    for (const char* library : {QUORIN_SCANNER_FAMILIES_LIBRARY, QUORIN_SCANPREVIEW_LIBRARY,
                                QUORIN_KESKD_CTRLS_LIBRARY}) {
      ASSERT_NE(controls_test::RegisterLibrary(library), nullptr);
    }
    keskd = scan.Profile(&reason);
    ASSERT_TRUE(keskd) << reason;
    RegisterLocaliserWithoutControls();
  }

  // The Arvo driver's control library is not on this road: its components-key entry names the
  // stand-in factory, served by the test, and no control, so that the dialog shows the
  // scanner's pages only.
  void RegisterLocaliserWithoutControls() {
    CComPtr<IUnknown> classObject;
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), &CKeptSettingsFactory::_CreatorClass::CreateInstance,
                                       IID_IUnknown, reinterpret_cast<void**>(&classObject)),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(kKeptSettingsFactory, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &m_factoryCookie),
              S_OK);
    char16_t clsid[39] = {};
    StringFromGUID2(kKeptSettingsFactory, clsid, 39);
    SetText(std::u16string(kKeptSettingsFactoryProgId) + u"\\CLSID", nullptr, clsid);
    GUID localiser{};
    ASSERT_EQ(keskd->GetProfileObjectCLSID(LocaliserClass, &localiser, nullptr), S_OK);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(localiser, &progId), S_OK);
    const std::u16string key = std::u16string(u"SOFTWARE\\Quorin\\API\\Components\\") + progId + u"\\SettingsObject";
    CoTaskMemFree(progId);
    SetText(key, u"SettingsFactory", kKeptSettingsFactoryProgId);
  }

  // The KeskD profile's documents in a profile of the second-generation family.
  CComPtr<IProfile> KeskDG2Profile() {
    GUID localiser{};
    EXPECT_EQ(keskd->GetProfileObjectCLSID(LocaliserClass, &localiser, nullptr), S_OK);
    std::string reason;
    CComPtr<IProfile> g2 = scene::StoredProfile(scan.api(), scan.road().persistenceFolder(), "scan-g2", localiser,
                                                kScannerDriverIdKeskDG2, &reason);
    EXPECT_TRUE(g2) << reason;
    for (ProfileSettingsType type :
         {LocaliserConnectionSettings, ScannerConnectionSettings, LocaliserReadySettingsForScanning,
          LocaliserMeasurementSettingsForScanning, ScannerMeasurementSettings}) {
      CComBSTR document;
      EXPECT_EQ(keskd->GetXmlInfo(type, &document, nullptr), S_OK);
      if (g2) EXPECT_EQ(g2->SetXmlInfo(type, document, nullptr), S_OK) << type;
    }
    return g2;
  }

  // The dialog for the profile, shown through the API's GUI factory; script runs while it shows.
  void Show(IProfile* profile, const std::function<void(HWND)>& script) {
    CComPtr<IGuiFactory> factory;
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(scan.api()->GetGuiFactory(&factory, &error), S_OK) << scene::ErrorText(error);
    UiDriver driver;
    bool shown = false;
    driver.OnModal([&](HWND dialog) {
      shown = true;
      script(dialog);
      driver.ExpectMessageBox("You have made changes to some profile settings.", IDYES);
      platform::ui::testing::Click(platform::ui::testing::Find(dialog, IDCANCEL));
    });
    EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, ScannerFolder), S_OK);
    EXPECT_TRUE(shown);
  }

  // The value of the last laser power command the controller received (0: none).
  int LastLaserPower() const {
    int power = 0;
    for (const auto& command : scan.road().controller().Commands()) {
      if (command.classId == scansim::id::kSetLaserPower && command.body.size() >= 2) {
        power = command.body[0] << 8 | command.body[1];
      }
    }
    return power;
  }

  MultithreadedApartment apartment;
  std::shared_ptr<const scene::Scene> scenery = std::make_shared<scene::Scene>(*scene::Scene::Named("plane"));
  mutable scene::ApiScan scan{scenery, 10};
  CComPtr<IProfile> keskd;
  DWORD m_factoryCookie = 0;
};

}  // namespace keskd_road
