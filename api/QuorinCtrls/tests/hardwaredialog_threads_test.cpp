// The hardware configuration dialog as a client opens it, through the API's GUI factory: the
// QuorinApi, controls, scanner families and test localiser libraries registered, a stored
// profile of the test localiser without a scanner, a test page registered for each device.
// The dialog connects the test localiser through the API, shows both pages and reconnects
// with the edited profile on OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinCtrls/cprofileconfigctrl.h"
#include "api/QuorinCtrls/cprofileconfigdlg.h"
#include "api/QuorinCtrls/tests/support/dialogfixture.h"
#include "api/QuorinCtrls/tests/support/registryvalues.h"
#include "api/QuorinCtrls/tests/testpage.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/classfactory.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/outbar.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/testlocaliser/testlocaliser.h"

#if defined(QUORIN_API_LIBRARY) && defined(QUORIN_CTRLS_LIBRARY) && \
    defined(QUORIN_SCANNER_FAMILIES_LIBRARY) && defined(QUORIN_TEST_LOCALISER)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Message;
using ctrls_test::CTestPage;
using ctrls_test::SetControl;
using ctrls_test::SetValue;
using ctrls_test::StatusText;
using ctrls_test::Text;

// This class id exists just for the test: SetUp serves the settings factory under it and ties it
// to the ProgID below, which the localiser's SettingsFactory registry value then names.
constexpr CLSID kLocaliserFactory = {0x6A1B2C40, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr char16_t kLocaliserFactoryProgId[] = u"Test.TestLocaliserSettings.1";

// The test localiser's settings: the document as it was read.
class CDocumentSettings : public CComObjectRootEx<CComMultiThreadModel>, public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CDocumentSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  HRESULT ReadXmlBstr(BSTR xml) override {
    // A null BSTR stands for an empty string in COM, and a std::u16string must not be assigned
    // from a null pointer.
    text = xml ? xml : u"";
    return S_OK;
  }
  // Gives back the text of the last ReadXmlBstr unchanged, or an empty string before any read. The
  // caller owns the new BSTR.
  HRESULT WriteXmlBstr(BSTR* xml) override {
    *xml = SysAllocString(text.c_str());
    return S_OK;
  }
  std::u16string text;
};

class CDocumentSettingsFactory : public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CDocumentSettingsFactory, &kLocaliserFactory>,
                                 public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CDocumentSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
  // The settings type is ignored: connection and measurement settings both get the same kind of
  // object, which keeps whatever document it is given.
  HRESULT CreateSettingsObject(ProfileSettingsType, IXmlBstrSerializable** settings) override {
    CComObject<CDocumentSettings>* made = nullptr;
    CComObject<CDocumentSettings>::CreateInstance(&made);
    // The new object has no reference yet; this QueryInterface adds the first one, which belongs
    // to the caller.
    return made->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  }
};

class HardwareDialog : public testing::Test {
 protected:
  // The order matters: COM comes up first, then the libraries register themselves, then the test's
  // class objects and registry values are added, and the API is created and initialised last so
  // that it finds all of them.
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const char* library :
         {QUORIN_API_LIBRARY, QUORIN_CTRLS_LIBRARY, QUORIN_SCANNER_FAMILIES_LIBRARY, QUORIN_TEST_LOCALISER}) {
      ASSERT_EQ(apiclient::Register(library), S_OK) << library;
    }
    // Both are static and outlive a fixture, so they are cleared for the test to count and index
    // just the pages its own dialog creates.
    CTestPage::count = 0;
    CTestPage::pages.clear();
    Serve(ctrls_test::kPageClsid, &CTestPage::_CreatorClass::CreateInstance, ctrls_test::kPageProgId);
    Serve(kLocaliserFactory, &CDocumentSettingsFactory::_CreatorClass::CreateInstance, kLocaliserFactoryProgId);
    const std::u16string localiser =
        std::u16string(kComponentsKey) + kTestLocaliserProgId + u"\\SettingsObject";
    SetValue(HKEY_LOCAL_MACHINE, localiser, nullptr, u"Localiser");
    SetValue(HKEY_LOCAL_MACHINE, localiser, u"SettingsFactory", kLocaliserFactoryProgId);
    SetControl(localiser + u"\\MeasurementForScanningControls", u"2000", u"1003");
    SetControl(std::u16string(kComponentsKey) + kNullScannerProgId + u"\\SettingsObject\\MeasurementControls",
               u"2004", u"1007");

    // One mapped folder serves three uses: it is created here, passed to the API as its
    // persistence path, and used by Profile() to write test.profile where the store looks for it.
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&api.p)),
              S_OK);
    CComPtr<IQuorinApiSettings> settings;
    ASSERT_EQ(api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(CComBSTR(platform::Utf8ToUtf16(persistence).c_str()));
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->InitialiseApi(settings, &error), S_OK) << Message(error);
  }
  // GoogleTest runs this even when an assertion ended SetUp early, so api may still be null. The
  // API is disconnected and released before the class objects are revoked, and COM is closed last
  // because no interface pointer may be released after it.
  void TearDown() override {
    if (api) {
      api->Disconnect(nullptr);
      api->ReleaseApi(nullptr);
      api.Release();
    }
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
    CoUninitialize();
  }

  // Serves the class object in this process and links progId to its CLSID in the registry, so that
  // a lookup by ProgID reaches it. The cookie goes to m_cookies, from which TearDown revokes it.
  void Serve(const CLSID& clsid, platform::CreatorFunction creator, const char16_t* progId) {
    ctrls_test::ServeClass(clsid, creator, m_cookies);
    SetValue(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", nullptr, Text(clsid));
  }
  // The stored profile of the test localiser without a scanner, with the null scanner's documents.
  CComPtr<IProfile> Profile() {
    // The file is written before the store is asked for it, and LoadProfile takes the name without
    // its extension: "test" for test.profile.
    apiclient::WriteProfile(persistence + "test.profile", platform::Utf16ToUtf8(Text(CLSID_TestLocaliser)),
                            apiclient::kNoScanner);
    CComPtr<IProfileStore> store;
    EXPECT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    CComPtr<IProfile> profile;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(store->LoadProfile(CComBSTR(u"test"), &profile, &error), S_OK) << Message(error);
    const std::pair<ProfileSettingsType, const char16_t*> scanner[] = {
        {ScannerConnectionSettings, u"<MFilerTaggedXml><NullScannerConnectionSettings/></MFilerTaggedXml>"},
        {ScannerMeasurementSettings, u"<MFilerTaggedXml><NullScannerMeasurementSettings/></MFilerTaggedXml>"},
    };
    for (const auto& [type, document] : scanner) {
      // The EXPECT on loading does not end the function, so a failed load gets here with a null
      // profile. It is returned as null and the test's ASSERT_TRUE stops there.
      if (profile) EXPECT_EQ(profile->SetXmlInfo(type, CComBSTR(document), nullptr), S_OK);
    }
    return profile;
  }
  // Starts from the error state, so a call that fails without writing state cannot pass for a
  // connection.
  ConnectionState State() {
    ConnectionState state = ConnectionStateError;
    EXPECT_EQ(api->GetConnectionState(&state, nullptr), S_OK);
    return state;
  }

  std::string persistence;
  CComPtr<IQuorinApi> api;

 private:
  std::vector<DWORD> m_cookies;
};

TEST_F(HardwareDialog, ConnectsTheTestLocaliserThroughTheApiAndHostsAPageForEachDevice) {
  CComPtr<IProfile> profile = Profile();
  ASSERT_TRUE(profile);
  CComPtr<IGuiFactory> factory;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->GetGuiFactory(&factory, &error), S_OK) << Message(error);

  ui::UiDriver driver;
  bool shown = false;
  // Registered before the dialog is opened, because ShowProfileConfigurationDialog returns only
  // once the dialog has closed; the checks have to run from inside its modal loop.
  driver.OnModal([&](HWND dialog) {
    shown = true;
    EXPECT_EQ(ui::TextOf(dialog), "Hardware Configuration");
    EXPECT_EQ(State(), ConnectionStateConnected) << "connected with the profile before it shows";
    // The status text may follow the connection itself, so messages are pumped until it arrives
    // instead of reading it once.
    EXPECT_TRUE(ui::PumpUntil([&] { return StatusText(dialog) == "Connected"; })) << StatusText(dialog);
    // Fatal rather than an EXPECT because the next line indexes pages[0].
    ASSERT_EQ(CTestPage::pages.size(), 2u) << "the localiser's measurement page and the null scanner's";
    EXPECT_TRUE(IsWindowVisible(CTestPage::pages[0]->GetSafeHwnd()));
    EXPECT_EQ(ui::TextOf(ui::Find(dialog, CProfileConfigCtrl::kGroupBox)), "Settings");
    EXPECT_EQ(SendMessage(ui::Find(dialog, CProfileConfigCtrl::kOutlookBar), OBM_GETFOLDERCOUNT, 0, 0), 3)
        << "Localizer, Scanner and Qualification";
    // The picture is drawn with real glyphs, while the checks rely on fixed metrics. The fixed
    // engine is put back before the click so that the rest of the dialog's life runs with it.
    EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "hardwaredialog_testlocaliser", &reason)) << reason;
    EXPECT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    // OK closes the dialog and so lets the modal call below return; it also triggers the
    // reconnection that the last check looks at.
    ui::Click(ui::Find(dialog, IDOK));
  });
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(profile, 0, LocaliserFolder), S_OK);
  // Without this, a call that returned S_OK and opened no dialog would pass, since none of the
  // handler's checks would have run.
  EXPECT_TRUE(shown);
  EXPECT_EQ(State(), ConnectionStateConnected) << "OK reconnected with the working profile";
}

}  // namespace

#endif
