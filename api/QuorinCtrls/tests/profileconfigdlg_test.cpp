// The hardware configuration dialog as a client opens it, through the GUI factory: the pages of
// the profile's localiser and scanner from the component registry, the connection with Retry,
// Apply and OK writing the edited settings back (OK reconnecting before it assigns), Cancel's
// question only after a change, the connection state and one spontaneous error at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "api/QuorinCtrls/caxprofileconfigctrl.h"
#include "api/QuorinCtrls/ccomguifactory.h"
#include "api/QuorinCtrls/ccomnullscannersettings.h"
#include "api/QuorinCtrls/cprofileconfigdlg.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "api/QuorinCtrls/tests/support/dialogfixture.h"
#include "api/QuorinCtrls/tests/support/documentprofile.h"
#include "api/QuorinCtrls/tests/support/holdinginitialiser.h"
#include "api/QuorinCtrls/tests/support/registryvalues.h"
#include "api/QuorinCtrls/tests/testpage.h"
#include "framework/core/mlogger.h"
#include "framework/core/mloggersettings.h"
#include "framework/controls/testing/quorinapistub.h"
#include "platform/com/classfactory.h"
#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/outbar.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using ctrls_test::CTestPage;
using ctrls_test::SetControl;
using ctrls_test::SetValue;
using ctrls_test::StatusText;
using ctrls_test::Text;
using platform::ui::testing::Click;
using platform::ui::testing::Find;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

// The three ids differ in their first field alone. In text this one is
// {6A1B2C3D-1111-4222-8333-444455556666}, the form that the registry keys and the expected error
// message use.
constexpr CLSID kLocaliser = {0x6A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr CLSID kNullScanner = {0x6A1B2C3E, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr CLSID kLocaliserFactory = {0x6A1B2C3F, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

// The localiser's settings: the document as it was read, a value a page may change.
class CTextSettings : public CComObjectRootEx<CComMultiThreadModel>, public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CTextSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()
  HRESULT ReadXmlBstr(BSTR xml) override {
    // The document is kept word for word and not parsed, so a test can compare settings as plain
    // strings, and a one-digit edit counts as a change.
    text = MString::FromBSTR(xml);
    return S_OK;
  }
  // Hands out a newly allocated string that the caller has to free, so later edits of the text do
  // not reach a document already written.
  HRESULT WriteXmlBstr(BSTR* xml) override {
    *xml = text.AllocSysString();
    return S_OK;
  }
  MString text;
  // In order of creation and not counted, so an entry is good only while someone else holds the
  // object. The list is static and is emptied in SetUp.
  static inline std::vector<CTextSettings*> made;
};

// The dialog does not know this class: it finds it through the ProgID stored in the localiser's
// SettingsFactory registry value.
class CTextSettingsFactory : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CTextSettingsFactory, &kLocaliserFactory>,
                             public IProfileSettingsFactory {
 public:
  BEGIN_COM_MAP(CTextSettingsFactory)
    COM_INTERFACE_ENTRY(IProfileSettingsFactory)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }
  // The requested type is ignored and each request gets a new text object, so the position in the
  // list of made objects is what tells the types apart.
  HRESULT CreateSettingsObject(ProfileSettingsType, IXmlBstrSerializable** settings) override {
    CComObject<CTextSettings>* made = nullptr;
    CComObject<CTextSettings>::CreateInstance(&made);
    CTextSettings::made.push_back(made);
    // The object comes from CreateInstance with a count of zero. This call gives the caller its
    // only reference, while the list keeps a plain pointer.
    return made->QueryInterface(IID_IXmlBstrSerializable, reinterpret_cast<void**>(settings));
  }
};

// An error with a message and nothing more. The other two getters fail without touching their
// arguments, so a reader has to manage with the message alone.
class CMessageError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(CMessageError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR* message) override {
    // The hook runs before the text is handed out, so a test can make something happen at the
    // moment the dialog is preparing its message box.
    if (onRead) onRead();
    *message = SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT GetDetails(BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetException(BSTR*) override { return E_NOTIMPL; }
  std::u16string text;
  std::function<void()> onRead;  // runs as the dialog reads the message
};

// The object is returned with one reference that passes to the caller, so it can be stored
// straight into an output parameter or attached to a smart pointer without another AddRef.
IQuorinApiError* NewError(const char16_t* text, std::function<void()> onRead = {}) {
  CComObject<CMessageError>* error = nullptr;
  CComObject<CMessageError>::CreateInstance(&error);
  error->text = text;
  error->onRead = std::move(onRead);
  error->AddRef();
  return error;
}

// A profile of documents by settings type, for the test's localiser and the null scanner.
using CFakeProfile = ctrls_test::CDocumentProfile<kLocaliser, kNullScanner>;

// The API as the dialog uses it: its connection state, Connect, Resume and its events.
class CFakeApi : public controls_test::CQuorinApiStub<CFakeApi> {
 public:
  BEGIN_COM_MAP(CFakeApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CFakeApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT GetConnectionState(ConnectionState* value, IQuorinApiError**) override {
    // Fails without writing a state, so a caller that ignored the result would be left with its
    // own initial value.
    if (stateUnreadable) return E_UNEXPECTED;
    *value = state;
    return S_OK;
  }
  HRESULT Connect(IProfile* profile, IQuorinApiError** error) override {
    // The documents are copied on entry, before success or failure is decided. Refused attempts
    // therefore count too, and connected[n] keeps what attempt n saw however the profile changes
    // later. The cast requires that any profile the dialog passes, its working copy included, is a
    // CFakeProfile.
    connected.push_back(static_cast<CFakeProfile*>(profile)->documents);
    // Counts down to zero, so failures = 2 refuses two attempts and lets the third through. A
    // refused attempt leaves the connection state as it was.
    if (failures > 0) {
      --failures;
      *error = NewError(u"The arm does not answer.");
      return E_FAIL;
    }
    // The state changes without an event; only FireState sends one. What the dialog shows after
    // connecting thus comes from the result or from reading the state.
    state = ConnectionStateConnected;
    return S_OK;
  }
  HRESULT Resume(IQuorinApiError** error) override {
    // Counted before the outcome is known, so a failed resume is included.
    ++resumed;
    if (resumeFails) {
      // An error arrives as the dialog turns to the failed resume's box.
      *error = NewError(u"The laser does not restart.", [this] { FireError(u"arrived over the box"); });
      return E_FAIL;
    }
    return S_OK;
  }
  // The qualification page asks for the scanning facet; refused, it shows its message instead.
  HRESULT CreateMeasurementFacet(GUID, IUnknown**, IQuorinApiError**) override { return E_NOTIMPL; }

  void FireError(const char16_t* text) {
    CComPtr<IQuorinApiError> error;
    // Writing to p directly takes over the reference that NewError returned; an ordinary
    // assignment would add a second one and leak the error.
    error.p = NewError(text);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The variant borrows the pointer and is not cleared. The error is released when this method
    // returns, so a receiver that wants to show it later must hold its own reference.
    v.punkVal = error;
    FireDispatch(DISPID_QuorinApi_OnSpontaneousError, {v});
  }
  void FireState(ConnectionState value) {
    // The state is stored before the event goes out, so a handler that asks for the connection
    // state sees the value it was told.
    state = value;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    FireDispatch(DISPID_QuorinApi_OnConnectionStateChange, {v});
  }

  ConnectionState state = ConnectionStateDisconnected;
  bool stateUnreadable = false;
  int failures = 0;
  int resumed = 0;
  bool resumeFails = false;
  std::vector<std::map<LONG, MString>> connected;
};

using CHoldingInitialiser = ctrls_test::CHoldingInitialiser;

// Sets up the registry and class objects as an installation would, then opens the dialog through
// the GUI factory. Most of a test runs inside the dialog's modal loop: the driver is given the
// handler and the expected boxes first, then Show blocks until the dialog has ended.
class ProfileConfigDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterControlsErrorTexts();
    CTestPage::count = 0;
    CTestPage::pages.clear();
    CTextSettings::made.clear();
    // The page, the settings factories and the initialiser are looked up by ProgID and get a
    // registry entry. The control is created by CLSID, hence the null.
    Serve(ctrls_test::kPageClsid, &CTestPage::_CreatorClass::CreateInstance, ctrls_test::kPageProgId);
    Serve(CLSID_ProfileConfigCtrl, &CAXProfileConfigCtrl::_CreatorClass::CreateInstance, nullptr);
    Serve(CLSID_CoMNullScannerSettingsFactory, &CCoMNullScannerSettingsFactory::_CreatorClass::CreateInstance,
          kNullScannerSettingsFactoryProgId);
    Serve(kLocaliserFactory, &CTextSettingsFactory::_CreatorClass::CreateInstance, u"Test.LocaliserSettings.1");
    Serve(CLSID_QuorinCtrlsInitialiser, &CHoldingInitialiser::_CreatorClass::CreateInstance,
          kQuorinCtrlsInitialiserProgId);
    // First link of the chain the dialog follows for a device: its CLSID leads to
    // Test.Localiser.1, that name to its key under Components, and the SettingsObject key there to
    // the settings factory and the pages. Three tests further down each break one link and expect
    // the matching message.
    SetValue(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kLocaliser) + u"\\ProgID", nullptr, u"Test.Localiser.1");
    SetValue(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kNullScanner) + u"\\ProgID", nullptr, kNullScannerProgId);
    const std::u16string localiser = u"SOFTWARE\\Quorin\\API\\Components\\Test.Localiser.1\\SettingsObject";
    SetValue(HKEY_LOCAL_MACHINE, localiser, u"SettingsFactory", u"Test.LocaliserSettings.1");
    // The numbers are the caption and icon ids of the page. Caption 2000 is shown as "Settings"
    // and 2004, the scanner's below, as "Laser".
    SetControl(localiser + u"\\MeasurementForScanningControls", u"2000", u"1003");
    SetControl(localiser + u"\\DiagnosticsControls", u"2002", u"1005");
    // Writes the null scanner's own component entry first; the page for its measurement settings
    // is then added beneath it.
    ASSERT_EQ(UpdateNullScannerComponentsEntry(TRUE), S_OK);
    SetControl(std::u16string(kComponentsKey) + kNullScannerProgId + u"\\SettingsObject\\MeasurementControls",
               u"2004", u"1007");

    CComObject<CFakeApi>::CreateInstance(&api);
    // The object starts with a count of zero, so the smart pointer must take it before it is
    // handed to anyone who might add and release a reference. The raw pointer stays for access to
    // the test's own members.
    m_apiHeld = api;
    // The initialiser class is the dialog's source for the API, and this static member decides
    // which object it gives out. It has to be set before Show.
    CHoldingInitialiser::held = api;
    CComObject<CFakeProfile>::CreateInstance(&profile);
    m_profileHeld = profile;
    profile->documents[LocaliserMeasurementSettingsForScanning] = _T("<MFilerTaggedXml><Rate>5</Rate></MFilerTaggedXml>");
    profile->documents[ScannerMeasurementSettings] =
        _T("<MFilerTaggedXml><NullScannerMeasurementSettings/></MFilerTaggedXml>");
    CComObject<CCoMGuiFactory>::CreateInstance(&factory);
    m_factoryHeld = factory;
  }
  void TearDown() override {
    // The member is static and would carry this test's API into the next one, so it is cleared
    // while COM is still up.
    CHoldingInitialiser::held = nullptr;
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
    CoUninitialize();
  }

  // Registers the class object and, if a ProgID is given, the CLSID entry that leads from it to
  // the class. A null ProgID means the class is created by CLSID only.
  void Serve(const CLSID& clsid, platform::CreatorFunction creator, const char16_t* progId) {
    ctrls_test::ServeClass(clsid, creator, m_cookies);
    if (progId) SetValue(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", nullptr, Text(clsid));
  }

  // Does not return until the dialog has closed, so whatever should happen while it is open must
  // be given to the driver before this call.
  HRESULT Show(ProfileConfigurationFolder folder) {
    return factory->ShowProfileConfigurationDialog(profile, 0, folder);
  }
  static void Snapshot(HWND dialog, const std::string& name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, name, &reason)) << reason;
  }
  // The settings object of the localiser's measurement settings for scanning: the third made,
  // after those of the two ready settings types, which every device key carries.
  static MString& LocaliserValue() { return CTextSettings::made.at(2)->text; }
  // The profile cannot be loaded: the reason is shown and logged with the error codes, the dialog
  // closes unconnected and the factory reports the failure.
  void ExpectTheDialogEndsUnconnected(const std::string& reason, const std::string& loggedCode) {
    {
      // The inner block ends the driver's life before the log and the records are examined.
      UiDriver driver;
      // The box joins a fixed first line and the specific reason, so callers pass just the part
      // that differs.
      driver.ExpectMessageBox("Initialization of the profile configuration dialog failed.\n" + reason, IDOK);
      driver.OnModal([&](HWND) { Pump(); });  // the posted close ends it
      EXPECT_EQ(Show(LocaliserFolder), E_FAIL);
    }
    EXPECT_TRUE(api->connected.empty()) << "no connection is attempted";
    EXPECT_TRUE(CTestPage::pages.empty());
    std::ifstream file(std::string(std::getenv("QUORIN_ROOT")) + "/ProgramData/Quorin/Logs/QuorinCtrls.log");
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search is for a backslash followed by the letter n, not for a line break: the message is
    // logged with its breaks escaped.
    EXPECT_NE(log.find("\\nError codes:\\n"), std::string::npos) << log;
    EXPECT_NE(log.find(loggedCode), std::string::npos) << log;
  }

  // Plain pointers for reaching the members that the interfaces do not offer. The private smart
  // pointers below keep the objects alive for the whole test.
  CComObject<CFakeApi>* api = nullptr;
  CComObject<CFakeProfile>* profile = nullptr;
  CComObject<CCoMGuiFactory>* factory = nullptr;

 private:
  CComPtr<IQuorinApi> m_apiHeld;
  CComPtr<IProfile> m_profileHeld;
  CComPtr<IGuiFactory> m_factoryHeld;
  std::vector<DWORD> m_cookies;
};

// Follows the number of connections through one session: 1 when the dialog opens, 2 after Apply, 3
// after OK. OK comes straight after Apply with no further edit, so the third one shows that it
// reconnects even when nothing has changed.
TEST_F(ProfileConfigDlgTest, OpensOnTheProfilesPagesConnectsAndAppliesTheEditedSettings) {
  UiDriver driver;
  // This handler runs inside Show below, while the dialog is open. A failed ASSERT in it leaves
  // the handler and not the whole test.
  driver.OnModal([&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), "Hardware Configuration");
    EXPECT_EQ(api->connected.size(), 1u) << "connected with the caller's profile";
    EXPECT_EQ(StatusText(dialog), "Connected");
    // Three pages in the entries' order: the localiser's measurement page, the scanner's laser
    // page, the localiser's diagnostics page.
    ASSERT_EQ(CTestPage::pages.size(), 3u);
    // Page 1 is the scanner's, second in the order of the entries. It is shown because the dialog
    // was opened on the scanner folder, not because it was created first.
    EXPECT_TRUE(IsWindowVisible(CTestPage::pages[1]->GetSafeHwnd())) << "the initial Scanner folder";
    EXPECT_EQ(TextOf(Find(dialog, CProfileConfigCtrl::kGroupBox)), "Laser");
    EXPECT_TRUE(IsWindowEnabled(Find(dialog, IDOK)));
    EXPECT_FALSE(IsWindowEnabled(Find(dialog, CProfileConfigDlg::kApply))) << "connected and unchanged";
    // Show is called again from within the modal loop, and the factory turns the second call away
    // without disturbing the open dialog.
    EXPECT_EQ(Show(LocaliserFolder), E_FAIL) << "a second dialog while one shows";
    Snapshot(dialog, "profileconfigdlg_scanner");

    CTestPage::pages[1]->Report(false, "The exposure is out of range.");
    Pump();
    // A single invalid page blocks OK, so settings that the page itself rejects cannot be written
    // back.
    EXPECT_FALSE(IsWindowEnabled(Find(dialog, IDOK)));
    EXPECT_TRUE(IsWindowVisible(Find(dialog, CProfileConfigCtrl::kWarningText)));
    Snapshot(dialog, "profileconfigdlg_invalid");
    // The page edits the localiser's settings and becomes valid.
    LocaliserValue() = _T("<MFilerTaggedXml><Rate>7</Rate></MFilerTaggedXml>");
    // Writing the text above notifies nobody; the dialog looks at the settings again when a page
    // reports. The report comes from the scanner's page although the localiser's settings changed,
    // so the comparison is not limited to the reporting page.
    CTestPage::pages[1]->Report(true, "");
    Pump();
    EXPECT_TRUE(IsWindowEnabled(Find(dialog, CProfileConfigDlg::kApply))) << "changed";
    Click(Find(dialog, CProfileConfigDlg::kApply));
    ASSERT_EQ(api->connected.size(), 2u);
    // The first assertion shows that the hardware saw the new document, the next one that the
    // caller's profile received it.
    EXPECT_EQ(api->connected[1].at(LocaliserMeasurementSettingsForScanning), LocaliserValue())
        << "reconnected with the edited settings";
    EXPECT_EQ(profile->documents.at(LocaliserMeasurementSettingsForScanning), LocaliserValue());
    Click(Find(dialog, IDOK));
  });
  EXPECT_EQ(Show(ScannerFolder), S_OK);
  EXPECT_EQ(api->connected.size(), 3u) << "OK reconnects while connected";
}

TEST_F(ProfileConfigDlgTest, AFailedReconnectOnOkLeavesTheProfileAsItWas) {
  // A copy of the document, so it keeps the old text whatever the dialog does to the profile.
  const MString before = profile->documents.at(LocaliserMeasurementSettingsForScanning);
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    EXPECT_TRUE(IsWindowVisible(CTestPage::pages[0]->GetSafeHwnd())) << "the Localizer folder";
    LocaliserValue() = _T("<MFilerTaggedXml><Rate>9</Rate></MFilerTaggedXml>");
    // Set once the dialog is open, so the connection at the start has already succeeded and the
    // refusal hits the one made by OK.
    api->failures = 1;
    driver.ExpectMessageBox("Failed to connect to the hardware.\nThe arm does not answer.", IDOK);
    Click(Find(dialog, IDOK));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "stays open";
    // OK connects before it assigns, so a refusal leaves the caller's profile untouched and the
    // user can correct the settings or leave.
    EXPECT_EQ(profile->documents.at(LocaliserMeasurementSettingsForScanning), before);
    // The edit is still in the dialog's working settings, so Cancel asks first; Yes confirms, and
    // the edit is dropped.
    driver.ExpectMessageBox("You have made changes to some profile settings.", IDYES);
    Click(Find(dialog, IDCANCEL));
  });
  // Cancelling is not an error for the factory: the result is S_OK, and the unchanged profile is
  // the sign that nothing was applied.
  EXPECT_EQ(Show(LocaliserFolder), S_OK);
  EXPECT_EQ(profile->documents.at(LocaliserMeasurementSettingsForScanning), before);
}

// Attempt 1 fails and is answered with Retry, attempt 2 fails and is answered with Cancel. Two
// connections are recorded, so Cancel does not lead to a third, which would have succeeded.
TEST_F(ProfileConfigDlgTest, AConnectionRefusedAtStartIsRetriedUntilTheUserCancels) {
  api->failures = 2;
  UiDriver driver;
  driver.ExpectMessageBox("The arm does not answer.", IDRETRY);
  driver.ExpectMessageBox("The arm does not answer.", IDCANCEL);
  driver.OnModal([&](HWND) { Pump(); });  // the posted close ends it, without the question
  EXPECT_EQ(Show(LocaliserFolder), S_OK);
  EXPECT_EQ(api->connected.size(), 2u);
}

TEST_F(ProfileConfigDlgTest, OneSpontaneousErrorIsShownAtATimeAndResumes) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    // Neither error opens a box here, as the expected answer is arranged only afterwards. The
    // dialog notes the first one and shows it when messages are pumped; the second finds one
    // pending and is dropped.
    api->FireError(u"The laser overheated.");
    api->FireError(u"dropped while the first is pending");
    driver.ExpectMessageBox("The laser overheated.", IDRETRY);
    Pump();
    // Retry on the error box calls Resume once, and the dialog stays open after it succeeds.
    EXPECT_EQ(api->resumed, 1);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(dialog));
    Click(Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(Show(LocaliserFolder), S_OK);
}

// Retry leads to a Resume that fails. While the dialog reads that failure's message, the hook
// fires another error, which must be dropped because the first still counts as pending. The result
// is two boxes and one resume; a third box would mean the pending mark was cleared too early.
TEST_F(ProfileConfigDlgTest, AFailedResumeKeepsTheErrorPendingWhileItsBoxShows) {
  api->resumeFails = true;
  UiDriver driver;
  driver.OnModal([&](HWND) {
    driver.ExpectMessageBox("The laser overheated.", IDRETRY);
    driver.ExpectMessageBox("The laser does not restart.", IDOK);
    api->FireError(u"The laser overheated.");
    Pump();  // the posted close ends the dialog; the error that arrived is dropped
  });
  EXPECT_EQ(Show(LocaliserFolder), S_OK);
  EXPECT_EQ(api->resumed, 1);
  EXPECT_EQ(driver.MessageBoxes().size(), 2u);
}

TEST_F(ProfileConfigDlgTest, OpenedOnQualificationItShowsTheQualificationFolderAndItsIcon) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    EXPECT_TRUE(SendMessage(dialog, WM_GETICON, ICON_SMALL, 0)) << "the small icon";
    const HWND bar = Find(dialog, CProfileConfigCtrl::kOutlookBar);
    ASSERT_EQ(SendMessage(bar, OBM_GETFOLDERCOUNT, 0, 0), 3);
    const LRESULT selected = SendMessage(bar, OBM_GETSELFOLDER, 0, 0);
    // The bar tells the position of a folder apart from the value stored with it. The position
    // comes from the bar, and the value is the folder's bit: 4 here, and 1 for the localiser in
    // the fallback test below.
    EXPECT_EQ(SendMessage(bar, OBM_GETFOLDERDATA, selected, 0), 4) << "the Qualification folder";
    Click(Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(Show(QualificationFolder), S_OK);
}

TEST_F(ProfileConfigDlgTest, AnObjectThatIsNotTheApiEndsTheDialogWithItsMessage) {
  {
    UiDriver driver;
    driver.ExpectMessageBox("Could not initialize the hardware configuration dialog.", IDOK);
    driver.OnModal([&](HWND) { Pump(); });  // the posted close ends it
    // The dialog is created directly, because the factory would supply the API from the
    // initialiser and there would be no way to pass a wrong object.
    CProfileConfigDlg dialog(nullptr);
    // The profile answers IUnknown, not IQuorinApi: a dialog that closed itself at its start
    // returns 0, which the factory reports as a failure.
    EXPECT_EQ(dialog.DoModal(profile->GetUnknown(), profile, LocaliserFolder), 0);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
  }
  // The check of the object comes before any attempt to connect.
  EXPECT_TRUE(api->connected.empty());
}

TEST_F(ProfileConfigDlgTest, WithOnlyLocaliserPagesTheScannerFolderFallsBackToTheLocalizer) {
  // Removes the scanner's one page while its component entry stays, so the profile is still valid
  // but no scanner folder is built. Without both device folders there is no Qualification folder
  // either.
  ASSERT_EQ(platform::registry::RegDeleteTreeW(
                HKEY_LOCAL_MACHINE,
                (std::u16string(kComponentsKey) + kNullScannerProgId + u"\\SettingsObject\\MeasurementControls").c_str(),
                KEY_WOW64_64KEY),
            ERROR_SUCCESS);
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    const HWND bar = Find(dialog, CProfileConfigCtrl::kOutlookBar);
    ASSERT_EQ(SendMessage(bar, OBM_GETFOLDERCOUNT, 0, 0), 1) << "no Scanner, no Qualification folder";
    EXPECT_EQ(SendMessage(bar, OBM_GETFOLDERDATA, 0, 0), 1);
    EXPECT_EQ(SendMessage(bar, OBM_GETITEMCOUNT, 0, 0), 2) << "the measurement and diagnostics pages";
    ASSERT_EQ(CTestPage::pages.size(), 2u);
    EXPECT_TRUE(IsWindowVisible(CTestPage::pages[0]->GetSafeHwnd()));
    // The folder that was asked for does not exist, so the first page of the remaining one is
    // shown: caption 2000, "Settings".
    EXPECT_EQ(TextOf(Find(dialog, CProfileConfigCtrl::kGroupBox)), "Settings");
    Click(Find(dialog, IDCANCEL));  // unchanged: no question
  });
  EXPECT_EQ(Show(ScannerFolder), S_OK);
}

TEST_F(ProfileConfigDlgTest, AnUnknownLocaliserClassEndsTheDialogBeforeItConnects) {
  // Breaks the first link: with the CLSID key gone, the device has no ProgID to look up, and the
  // message can name it only by its CLSID.
  platform::registry::RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + Text(kLocaliser)).c_str(), KEY_WOW64_64KEY);
  ExpectTheDialogEndsUnconnected(
      "Unknown device type '{6A1B2C3D-1111-4222-8333-444455556666}'. Please check that the required "
      "localizer and scanner drivers are properly installed.",
      "UnknownDeviceType ($deviceCLSID=\"{6A1B2C3D-1111-4222-8333-444455556666}\")");
}

TEST_F(ProfileConfigDlgTest, ALocaliserWithoutItsComponentsKeyEndsTheDialogNamingTheKey) {
  // Breaks the second link: the ProgID is still found, but its Components key is not, so the
  // message names the full path that was tried.
  platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\API\\Components\\Test.Localiser.1",
                                     KEY_WOW64_64KEY);
  ExpectTheDialogEndsUnconnected(
      "The settings of the device are not registered: HKEY_LOCAL_MACHINE has no key "
      "SOFTWARE\\Quorin\\API\\Components\\Test.Localiser.1\\SettingsObject. Register the device's "
      "configuration control library",
      "OpenSettingsObjectRegistryKey ($key=\"SOFTWARE");
}

TEST_F(ProfileConfigDlgTest, ASettingsFactoryThatCannotBeMadeEndsTheDialogBeforeItConnects) {
  // Breaks the last link: the key exists, but its factory value names a ProgID that no class is
  // registered for. The message has a general part and a line with the name that failed.
  SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\API\\Components\\Test.Localiser.1\\SettingsObject",
           u"SettingsFactory", u"Test.Missing.1");
  ExpectTheDialogEndsUnconnected(
      "An error occurred loading settings objects. Please check that the profile being loaded is "
      "not corrupt and the necessary localizer and scanner drivers are properly installed.\n"
      "The settings factory 'Test.Missing.1' is not registered or cannot be created.",
      "CreateSettingsFactory ($settingsFactory=\"Test.Missing.1\")");
}

// Apply and OK differ while disconnected. Apply connects and assigns only if that works, so it
// makes attempts 2 and 3; OK assigns without connecting, which leaves the count at 3.
TEST_F(ProfileConfigDlgTest, WhileDisconnectedApplyConnectsFirstAndOkAssignsWithoutConnecting) {
  UiDriver driver;
  driver.OnModal([&](HWND dialog) {
    ASSERT_EQ(api->connected.size(), 1u);
    // The event alone updates the status text. Apply is checked after the page has reported, since
    // the report is what has the dialog look at its buttons again.
    api->FireState(ConnectionStateDisconnected);
    Pump();
    EXPECT_EQ(StatusText(dialog), "Not connected");
    CTestPage::pages[0]->Report(true, "");
    Pump();
    EXPECT_TRUE(IsWindowEnabled(Find(dialog, CProfileConfigDlg::kApply))) << "unchanged but disconnected";
    LocaliserValue() = _T("<MFilerTaggedXml><Rate>6</Rate></MFilerTaggedXml>");
    // One refusal for the first Apply. The second Apply finds the counter at zero and succeeds
    // with the same edit, which was kept in the dialog.
    api->failures = 1;
    driver.ExpectMessageBox("Failed to connect to the hardware.\nThe arm does not answer.", IDOK);
    Click(Find(dialog, CProfileConfigDlg::kApply));
    ASSERT_EQ(api->connected.size(), 2u) << "Apply connects whatever the state";
    EXPECT_FALSE(profile->documents.at(LocaliserMeasurementSettingsForScanning) == LocaliserValue())
        << "assigned only after a successful connection";
    // After the refused Apply the buttons stay off even though the page is valid, so the test has
    // to send another report before it can click again.
    EXPECT_FALSE(IsWindowEnabled(Find(dialog, IDOK))) << "until a page reports again";
    CTestPage::pages[0]->Report(true, "");
    Pump();
    Click(Find(dialog, CProfileConfigDlg::kApply));
    ASSERT_EQ(api->connected.size(), 3u);
    EXPECT_EQ(api->connected[2].at(LocaliserMeasurementSettingsForScanning), LocaliserValue());
    EXPECT_EQ(profile->documents.at(LocaliserMeasurementSettingsForScanning), LocaliserValue());
    EXPECT_EQ(StatusText(dialog), "Connected");

    api->FireState(ConnectionStateDisconnected);
    Pump();
    LocaliserValue() = _T("<MFilerTaggedXml><Rate>8</Rate></MFilerTaggedXml>");
    CTestPage::pages[0]->Report(true, "");
    Pump();
    // The state is disconnected and the settings differ, so this click must store Rate 8 in the
    // profile without a fourth attempt.
    Click(Find(dialog, IDOK));
  });
  EXPECT_EQ(Show(LocaliserFolder), S_OK);
  EXPECT_EQ(api->connected.size(), 3u) << "OK while disconnected does not connect";
  EXPECT_EQ(profile->documents.at(LocaliserMeasurementSettingsForScanning),
            MString(_T("<MFilerTaggedXml><Rate>8</Rate></MFilerTaggedXml>")));
}

// The state is read before the dialog appears, and a failure there ends the call. No driver is set
// up because neither a window nor a message box is expected, and the empty list shows that no page
// was created.
TEST_F(ProfileConfigDlgTest, ADialogThatCannotReadTheConnectionStateNeverShows) {
  api->stateUnreadable = true;
  EXPECT_EQ(Show(LocaliserFolder), E_FAIL);
  EXPECT_TRUE(CTestPage::pages.empty());
}

}  // namespace
