// The qualification page as the panel drives it: the latest qualification of the connected
// localiser and scanner pair read from the API's persistence folder, the messages of each step
// that fails, the API's connection-state event moved onto the page's thread, and the plate
// width checked in the user's locale before it is stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/QuorinCtrls/cqualificationdlg.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/qualification/mqualificationinfo.h"
#include "platform/chars/utf.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/variant.h"
#include "platform/registry/registry.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/user_locale.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::testing::Click;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;
using platform::ui::testing::Type;
using platform::ui::testing::UiDriver;

// Builds a device's property document with the framework's own XML writer, so the page parses what
// that writer really produces. Only the identity varies; type and display name are the same for
// both devices, so "Arm7" or "Scanner9" on the page can only have come from the configuration
// identity.
MString PropertiesDocument(const TCHAR* identity) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  device.type = _T("Device");
  device.configurationIdentity = identity;
  device.displayName = _T("Device");
  MString xml;
  MPropertiesHelper(driver, &device).WriteXML(xml);
  return xml;
}

// The error object handed out with a failed scanner query. Its text turns up on the page as the
// second line of the status, below the page's own message.
class CNamedError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(CNamedError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR* message) override {
    *message = SysAllocString(u"The scanner is not answering.");
    return S_OK;
  }
  HRESULT GetDetails(BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetException(BSTR*) override { return E_NOTIMPL; }
};

// The hand-held scanning facet as the page reads it: the two devices' property documents.
class CPropertiesFacet : public CComObjectRootEx<CComMultiThreadModel>,
                         public IMeasurementFacetHandheldScanning {
 public:
  BEGIN_COM_MAP(CPropertiesFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldScanning)
  END_COM_MAP()
  HRESULT GetState(DeviceState*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Initialise(ULONG, Channel*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disable(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Arm(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disarm(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG*) override { return E_NOTIMPL; }
  HRESULT RetrieveTriggerCycle(ULONG, ULONG, ICycleScanning**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT RetrieveTrackingCycle(ICycleScanning**, IQuorinApiError**) override { return E_NOTIMPL; }
  // Allocates a new string on each call, which the caller must free. The member is read at call
  // time, so a test can change the document between two selections.
  HRESULT GetLocaliserProperties(BSTR* xml, IQuorinApiError**) override {
    *xml = localiser.AllocSysString();
    return S_OK;
  }
  HRESULT GetScannerProperties(BSTR* xml, IQuorinApiError** error) override {
    if (scannerFails) {
      CComObject<CNamedError>* made = nullptr;
      CComObject<CNamedError>::CreateInstance(&made);
      // CreateInstance leaves the reference count at zero; this reference is the one that passes
      // to the caller through the error argument.
      made->AddRef();
      *error = made;
      return E_FAIL;
    }
    *xml = scanner.AllocSysString();
    return S_OK;
  }
  HRESULT GetLaserProfileList(BSTR*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ActivateLaserProfile(BSTR, IQuorinApiError**) override { return E_NOTIMPL; }

  // Property documents returned for the two devices; tests overwrite them while the page holds the
  // API.
  MString localiser, scanner;
  // When true, only the scanner query fails, with an error object; the localiser can still be
  // read.
  bool scannerFails = false;
};

// Settings that answer just the persistence path. The path must name the same folder as the
// fixture's Folder() and WriteQualification, or the page would look for result files elsewhere.
class CFolderSettings : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiSettings {
 public:
  BEGIN_COM_MAP(CFolderSettings)
    COM_INTERFACE_ENTRY(IQuorinApiSettings)
  END_COM_MAP()
  HRESULT get_Locale(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Locale(BSTR) override { return E_NOTIMPL; }
  HRESULT get_PersistencePath(BSTR* path) override {
    *path = SysAllocString(u"C:\\Qualifications");
    return S_OK;
  }
  HRESULT put_PersistencePath(BSTR) override { return E_NOTIMPL; }
};

// The API as the page uses it: its connection state, the facet, the settings and the event.
class CPageApi : public CComObjectRootEx<CComMultiThreadModel>,
                 public IQuorinApi,
                 public IConnectionPointContainerImpl<CPageApi>,
                 public IConnectionPointImpl<CPageApi, &IID__IQuorinApiEvents> {
 public:
  BEGIN_COM_MAP(CPageApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CPageApi)
    CONNECTION_POINT_ENTRY(IID__IQuorinApiEvents)
  END_CONNECTION_POINT_MAP()
  HRESULT CreateApiSettings(IQuorinApiSettings** settings) override {
    CComObject<CFolderSettings>* made = nullptr;
    CComObject<CFolderSettings>::CreateInstance(&made);
    // The new object has no reference yet, so the one taken by QueryInterface is the caller's, and
    // releasing it destroys the settings.
    return made->QueryInterface(IID_IQuorinApiSettings, reinterpret_cast<void**>(settings));
  }
  HRESULT InitialiseApi(IQuorinApiSettings*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT ReleaseApi(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetProfileStore(IProfileStore**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetGuiFactory(IGuiFactory**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT GetConnectionState(ConnectionState* value, IQuorinApiError**) override {
    *value = state;
    return S_OK;
  }
  HRESULT Connect(IProfile*, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Disconnect(IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT Resume(IQuorinApiError**) override { return E_NOTIMPL; }
  // Returns the one shared facet each time rather than a new one, so changes a test makes through
  // the properties member reach the page. The counter goes up before the id is checked, so refused
  // requests count too.
  HRESULT CreateMeasurementFacet(GUID id, IUnknown** facet, IQuorinApiError**) override {
    ++facetsMade;
    if (id != IID_IMeasurementFacetHandheldScanning) return E_NOINTERFACE;
    return properties->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(facet));
  }
  // Stores the state before firing, so that a handler asking GetConnectionState gets the value the
  // event announces. The event carries that state as its single VT_I4 argument.
  void FireState(ConnectionState newState) {
    state = newState;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = newState;
    FireDispatch(DISPID_QuorinApi_OnConnectionStateChange, {v});
  }

  ConnectionState state = ConnectionStateConnected;
  CComPtr<CComObject<CPropertiesFacet>> properties;
  // Number of facet requests so far; a test compares it before and after an event to see whether
  // the page reacted.
  int facetsMade = 0;
};

// Gives each test a page hosted in a plain window, a connected API with the pair Arm7 and
// Scanner9, an empty result folder and no stored settings. Tests then call Select() once their
// files and registry values are in place.
class QualificationDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A plate width stored by an earlier test would otherwise appear in place of the default of
    // 200.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorin");
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    CComObject<CPageApi>::CreateInstance(&api);
    // The raw pointer gives tests access to the fake's members; this smart pointer holds the
    // reference that keeps the object alive.
    m_apiHeld = api;
    CComObject<CPropertiesFacet>* facet = nullptr;
    CComObject<CPropertiesFacet>::CreateInstance(&facet);
    api->properties = facet;
    facet->localiser = PropertiesDocument(_T("Arm7"));
    facet->scanner = PropertiesDocument(_T("Scanner9"));

    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    host.lpszClassName = u"QualificationHost";
    // The class stays registered after the first test, so later registrations fail; the result is
    // ignored because the window can still be created from the existing class.
    RegisterClassExW(&host);
    // A popup without a border has a client area as large as the window, so the page, set to the
    // same 420 by 330, fills it exactly.
    m_host = CreateWindowExW(0, u"QualificationHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 330,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(page.Create(CQualificationDlg::IDD, CWnd::FromHandle(m_host)));
    page.SetSize(420, 330);
    ShowWindow(page.m_hWnd, SW_SHOW);
  }
  // The page goes before its parent window, and COM is closed only after both.
  void TearDown() override {
    page.DestroyWindow();
    DestroyWindow(m_host);
    CoUninitialize();
  }

  // Maps the Windows path the API reports to the one std::filesystem must use on the machine
  // running the tests.
  static std::filesystem::path Folder() {
    return platform::MapPath(std::u16string_view(u"C:\\Qualifications"));
  }
  // A result file of the pair whose fit left residuals of -12, 0 and 12 micrometres: a
  // sample standard deviation of 12 micrometres.
  static void WriteQualification(const std::string& name) {
    MQualificationInfo info;
    MScanReferenceSystem reference;
    reference.SetNew(true);
    const GUID map = {0x5A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    info.QualifyChannel(0, true, reference, MGuidVersioned(MGuid(map), 1), MTransform3D());
    MStatistics statistics;
    // Residuals are in millimetres. Their mean is 0 and the squares in micrometres are 144, 0 and
    // 144; divided by n - 1 = 2 that gives 144, whose root is 12. Dividing by n = 3 would give
    // about 9.8, so the "12 microns" on the page also pins down the sample formula.
    for (double residual : {-0.012, 0.0, 0.012}) statistics.Add(residual);
    statistics.Compute();
    info.SetStatistics(statistics);
    // The contents are the same for each file; localiser, scanner and time (year, month, day,
    // hour, minute) are told apart by the name alone.
    const std::u16string path = u"C:\\Qualifications\\" + platform::Utf8ToUtf16(name);
    IOutFilerBinary out(MString(path.c_str()), false);
    MFiler filer(nullptr, &out);
    ASSERT_TRUE(info.WriteImp(filer));
  }
  // The API has to be set before the page is selected, since selection is when it reads the
  // devices and the folder. Pumping afterwards handles messages that were posted meanwhile.
  void Select() {
    page.SetQuorinApi(m_apiHeld);
    page.OnSelected();
    Pump();
  }
  std::string Text(UINT id) { return TextOf(GetDlgItem(page.m_hWnd, id)); }
  bool StartEnabled() { return IsWindowEnabled(GetDlgItem(page.m_hWnd, CQualificationDlg::kStart)); }
  void Snapshot(const std::string& name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(m_host, name, &reason)) << reason;
  }

  CComObject<CPageApi>* api = nullptr;
  CComPtr<IQuorinApi> m_apiHeld;
  HWND m_host = nullptr;
  CQualificationDlg page;
};

TEST_F(QualificationDlgTest, ShowsTheLatestQualificationOfTheConnectedPair) {
  WriteQualification("Arm7-Scanner9-202512010900.qlf");
  WriteQualification("Arm7-Scanner9-202612171430.qlf");
  // The newest file of all, but for another scanner: choosing by date without matching the pair
  // would show 2027 instead of 17 December 2026.
  WriteQualification("Arm7-Other-202701010000.qlf");
  Select();
  EXPECT_EQ(Text(CQualificationDlg::kStatus), "Latest qualification:");
  EXPECT_EQ(Text(CQualificationDlg::kLocaliser), "Arm7");
  EXPECT_EQ(Text(CQualificationDlg::kScanner), "Scanner9");
  EXPECT_EQ(Text(CQualificationDlg::kDate), "12/17/26 14:30:00") << "the C library's time locale";
  EXPECT_EQ(Text(CQualificationDlg::kDeviation), "12 microns");
  EXPECT_EQ(Text(CQualificationDlg::kPlateWidth), "200") << "the default width";
  EXPECT_TRUE(StartEnabled());
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_EQ(page.GetValidationStatus(&valid, nullptr), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  Snapshot("qualificationpage_latest");
}

// Goes through the failures in turn on one page, each building on the state left by the one
// before: empty folder, unreadable file, scanner without a name, scanner query failing.
TEST_F(QualificationDlgTest, EachUnreadableStepShowsItsMessage) {
  Select();
  EXPECT_EQ(Text(CQualificationDlg::kStatus), "No qualification available.");
  EXPECT_EQ(Text(CQualificationDlg::kScanner), "Scanner9");
  EXPECT_EQ(Text(CQualificationDlg::kDate), "N/A");
  EXPECT_TRUE(StartEnabled()) << "the names are known";

  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the page is selected again. Its name matches the pair; only the contents are
  // invalid.
  std::ofstream(Folder() / "Arm7-Scanner9-202612171430.qlf") << "not a qualification";
  page.OnDeselected();
  page.OnSelected();
  EXPECT_EQ(Text(CQualificationDlg::kStatus), "Unable to retrieve qualification information. Invalid file.");
  EXPECT_TRUE(StartEnabled());

  // An empty identity is a successful answer without a name, unlike the failure below, so the page
  // keeps the earlier name instead of "N/A".
  api->properties->scanner = PropertiesDocument(_T(""));
  page.OnSelected();
  EXPECT_EQ(Text(CQualificationDlg::kScanner), "Scanner9") << "the last scanner name seen";

  api->properties->scannerFails = true;
  page.OnDeselected();
  page.OnSelected();
  EXPECT_EQ(Text(CQualificationDlg::kStatus), "Unable to query current scanner.\nThe scanner is not answering.");
  // The localiser could still be read, yet its name is cleared as well, and without a known pair
  // Start is disabled.
  EXPECT_EQ(Text(CQualificationDlg::kLocaliser), "N/A");
  EXPECT_EQ(Text(CQualificationDlg::kScanner), "N/A");
  EXPECT_FALSE(StartEnabled());
  Snapshot("qualificationpage_scanner_failed");
}

TEST_F(QualificationDlgTest, ADisconnectWhileShownUpdatesThePageOnItsOwnThread) {
  Select();
  ASSERT_TRUE(StartEnabled());
  api->FireState(ConnectionStateDisconnected);
  // Fired on the test's own thread, the event still leaves the old text in place; the update
  // arrives only when the message queue is pumped.
  EXPECT_EQ(Text(CQualificationDlg::kScanner), "Scanner9") << "the event only posts";
  Pump();
  EXPECT_EQ(Text(CQualificationDlg::kStatus), "Cannot retrieve qualification information.\nNo connection to hardware.");
  for (UINT id : {CQualificationDlg::kLocaliser, CQualificationDlg::kScanner, CQualificationDlg::kDate,
                  CQualificationDlg::kDeviation}) {
    EXPECT_EQ(Text(id), "N/A") << id;
  }
  EXPECT_FALSE(StartEnabled());
  Snapshot("qualificationpage_disconnected");

  page.OnDeselected();
  // Taken after deselecting, so any increase could come only from the reconnect event below.
  const int made = api->facetsMade;
  api->FireState(ConnectionStateConnected);
  Pump();
  EXPECT_EQ(api->facetsMade, made) << "not subscribed while deselected";
}

TEST_F(QualificationDlgTest, StartWhileDisconnectedSaysSoWithASpace) {
  Select();
  // Sets the state without firing the event. The page is not told and Start stays enabled, so the
  // click itself has to find out that the connection is gone.
  api->state = ConnectionStateDisconnected;
  UiDriver driver;
  // Registered before the click, because the box opens and must be answered while the click is
  // being handled.
  driver.ExpectMessageBox(
      "Unable to start the qualification procedure because a connection to the device could not be "
      "established.\n ",
      IDOK);
  Click(GetDlgItem(page.m_hWnd, CQualificationDlg::kStart));
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].text,
            "Unable to start the qualification procedure because a connection to the device could not be "
            "established.\n ");
}

TEST_F(QualificationDlgTest, ThePlateWidthIsStoredOnlyWithinItsRange) {
  Select();
  struct Case {
    const char* typed;
    bool accepted;
  };
  // Both limits are included, and values a thousandth outside them are refused. "200mm" shows that
  // trailing text rejects a number that would otherwise be in range.
  const Case cases[] = {{"190", true},   {"210", true},    {"199.5", true}, {"189.999", false},
                        {"210.001", false}, {"200mm", false}, {"", false},     {"abc", false}};
  for (const Case& c : cases) {
    // Clears the field and the registry so that neither the text nor the stored value of the
    // previous case can affect this one.
    SetDlgItemTextW(page.m_hWnd, CQualificationDlg::kPlateWidth, u"");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorin");
    UiDriver driver;
    if (!c.accepted) {
      driver.ExpectMessageBox("Plate width must be a valid number between 190.000 and 210.000.", IDOK);
    }
    if (*c.typed) Type(GetDlgItem(page.m_hWnd, CQualificationDlg::kPlateWidth), c.typed);
    Click(GetDlgItem(page.m_hWnd, CQualificationDlg::kStart));
    IInFilerTaggedRegistry registry(CQualificationDlg::PlateWidthKey());
    double stored = 0.0;
    // The default of -1 lies outside the permitted range, so getting it back means nothing was
    // stored, even if the read reports success.
    const bool found = registry.ReadDouble(_T("PlateWidth"), &stored, -1.0) && stored != -1.0;
    EXPECT_EQ(found, c.accepted) << c.typed;
    if (c.accepted) EXPECT_DOUBLE_EQ(stored, std::stod(c.typed)) << c.typed;
    if (!c.accepted) {
      ASSERT_EQ(driver.MessageBoxes().size(), 1u) << c.typed;
      EXPECT_EQ(driver.MessageBoxes()[0].caption, "Hardware Configuration");
    }
  }
}

TEST_F(QualificationDlgTest, ThePlateWidthIsShownAndReadInTheUsersLocale) {
  ASSERT_TRUE(platform::ui::SetUserLocale("de-DE"));
  {
    // The inner scope ends the registry writer before the page is created again and reads the
    // value.
    IOutFilerTaggedRegistry registry(CQualificationDlg::PlateWidthKey());
    ASSERT_TRUE(registry.WriteDouble(_T("PlateWidth"), 199.5));
  }
  // SetUp created the page before the locale was changed and the width stored, so it is built anew
  // to pick up both.
  page.DestroyWindow();
  ASSERT_TRUE(page.Create(CQualificationDlg::IDD, CWnd::FromHandle(m_host)));
  page.SetSize(420, 330);
  ShowWindow(page.m_hWnd, SW_SHOW);
  Select();
  EXPECT_EQ(Text(CQualificationDlg::kPlateWidth), "199,5");

  // With a decimal comma "195,25" is 195.25 and accepted, "210,001" is just above the limit, and
  // "199.5", valid in the previous test, is refused.
  const struct {
    const char* typed;
    double stored;  // 0 when refused
  } cases[] = {{"199.5", 0.0}, {"195,25", 195.25}, {"210,001", 0.0}};
  for (const auto& c : cases) {
    SetDlgItemTextW(page.m_hWnd, CQualificationDlg::kPlateWidth, u"");
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorin");
    UiDriver driver;
    if (c.stored == 0.0) {
      driver.ExpectMessageBox("Plate width must be a valid number between 190,000 and 210,000.", IDOK);
    }
    Type(GetDlgItem(page.m_hWnd, CQualificationDlg::kPlateWidth), c.typed);
    Click(GetDlgItem(page.m_hWnd, CQualificationDlg::kStart));
    IInFilerTaggedRegistry registry(CQualificationDlg::PlateWidthKey());
    double stored = 0.0;
    // The default of 0 equals the value expected for refused cases, so one comparison covers both
    // outcomes. It relies on the key having been deleted above; otherwise the 199.5 written at the
    // start could be read back.
    registry.ReadDouble(_T("PlateWidth"), &stored, 0.0);
    EXPECT_DOUBLE_EQ(stored, c.stored) << c.typed;
  }
  // The locale outlives the page and the fixture, so it is put back for the tests that follow.
  platform::ui::SetUserLocale("en-US");
}

}  // namespace
