// The profile configuration control as the hardware configuration dialog hosts it: pages added
// through its dispatch interface land in the folder their item type names, are driven through
// the page protocol in its order, and their validity shows in the red warning line and in the
// control's event. The pages are a stand-in configuration control that records its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/QuorinCtrls/caxprofileconfigctrl.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "api/QuorinCtrls/tests/testpage.h"
#include "platform/chars/utf.h"
#include "platform/com/classfactory.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/variant.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/outbar.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using ctrls_test::CTestPage;
using ctrls_test::g_calls;
using ctrls_test::kPageClsid;
using ctrls_test::kPageProgId;
using platform::ui::testing::Pump;
using platform::ui::testing::TextOf;

// The variant may be passed inline and dropped without VariantClear, because a VT_I4 owns no
// memory.
VARIANT Arg(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Hosts the real control in a real window and reaches it by two routes: AddItem and SelectFolder
// go through the dispatch interface as a container would, while m_control calls the C++ object
// directly for what the tests set up or read. The pages and their call log are static, so they
// outlive a test and SetUp has to empty them.
class ProfileConfigCtrlTest : public testing::Test {
 protected:
  // The order matters: COM is initialised before the class objects are registered, and those are
  // registered before the site creates the control from its CLSID. The event sink is connected
  // before a test can add a page, so no report is missed.
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterControlsErrorTexts();
    // Resetting the counter together with the list keeps the numbers in the call log in step with
    // the indexes: the page logged as "1:" is pages[0].
    CTestPage::count = 0;
    CTestPage::pages.clear();
    g_calls.clear();
    Serve(kPageClsid, &CTestPage::_CreatorClass::CreateInstance);
    Serve(CLSID_ProfileConfigCtrl, &CAXProfileConfigCtrl::_CreatorClass::CreateInstance);
    // A GUID in braces takes 38 characters, so 39 leaves room for the terminator. The value
    // written below is sizeof(clsid) = 78 bytes, terminator included, as REG_SZ data expects.
    char16_t clsid[39] = {};
    StringFromGUID2(kPageClsid, clsid, 39);
    HKEY key = nullptr;
    // AddItem names a page by ProgID, and COM finds the class of a ProgID through this CLSID
    // subkey. The control itself is created by CLSID and needs no such entry.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Test.ConfigPage.1\\CLSID", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof(clsid));
    RegCloseKey(key);

    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    // A system colour given as a class brush is its index plus one, so that index 0 is not taken
    // for a null brush.
    host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    host.lpszClassName = u"ProfileConfigHost";
    RegisterClassExW(&host);
    m_host = CreateWindowExW(0, u"ProfileConfigHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 560, 400,
                             nullptr, nullptr, nullptr, nullptr);
    // A popup without a border has a client area as large as the window, so this rectangle makes
    // the control fill the host.
    ASSERT_EQ(m_site.Create(CLSID_ProfileConfigCtrl, m_host, {0, 0, 560, 400}, 208), S_OK);
    CComQIPtr<_DProfileConfigCtrl> dispatch(m_site.GetControlUnknown());
    // The downcast holds because the control is created in this process by the creator registered
    // above, so the interface pointer belongs to the object itself and not to a proxy. m_control
    // is not counted: the local smart pointer lets go at the end of SetUp, and the pointer is good
    // only until the site closes.
    m_control = static_cast<CAXProfileConfigCtrl*>(dispatch.p);
    DWORD cookie = 0;
    ASSERT_EQ(m_site.Advise(IID___DProfileConfigCtrlEvents, &m_events, &cookie), S_OK);
    // The panel is the first child of the control's window. Item looks up the bar, the group box
    // and the warning controls in it, so nothing below works without it.
    m_panel = GetWindow(m_site.GetControlHwnd(), GW_CHILD);
    ASSERT_NE(m_panel, nullptr);
    CComObject<CCoMSettingsObjectMap>* map = nullptr;
    // CreateInstance returns the object with a reference count of zero; storing it in m_map takes
    // the first reference.
    CComObject<CCoMSettingsObjectMap>::CreateInstance(&map);
    m_map = map;
  }
  // The control is closed while its parent window and COM still exist, then the window goes, then
  // the class objects are revoked, and COM is shut down last.
  void TearDown() override {
    m_site.Close();
    DestroyWindow(m_host);
    for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
    CoUninitialize();
  }

  // Makes a class creatable by CLSID for the length of one test. COM keeps its own reference to
  // the factory, so the local pointer may go out of scope; the cookie is what TearDown needs to
  // revoke the registration.
  void Serve(const CLSID& clsid, platform::CreatorFunction creator) {
    CComPtr<IUnknown> factory;
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(), creator, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    m_cookies.push_back(cookie);
  }

  // Calls the control as a container does and turns the outcome back into an HRESULT: a failed
  // call arrives as a COleDispatchException, whose m_scError is the code the tests compare. A null
  // map is passed on as it is, so that the control's own check can be tested.
  HRESULT AddItem(LONG itemType, LONG caption, IUnknown* map, const char16_t* progId = kPageProgId,
                  LONG icon = 1000) {
    VARIANT p;
    VariantInit(&p);
    p.vt = VT_UNKNOWN;
    // The pointer is borrowed without AddRef, so this variant must not be cleared. The BSTR below
    // is owned, and it is freed after the catch so that a failing call releases it too.
    p.punkVal = map;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(progId);
    HRESULT hr = S_OK;
    try {
      m_site.InvokeHelper(DISPID_ProfileConfigCtrl_AddItem, DISPATCH_METHOD, nullptr,
                          {Arg(itemType), Arg(caption), p, text, Arg(icon)});
    } catch (const COleDispatchException& failure) {
      hr = failure.m_scError;
    }
    VariantClear(&text);
    // Messages posted during the call are handled before the caller looks at windows or logged
    // calls.
    Pump();
    return hr;
  }
  // Nothing is caught here, unlike in AddItem, so a selection that fails ends the test with the
  // exception.
  void SelectFolder(LONG folder) {
    m_site.InvokeHelper(DISPID_ProfileConfigCtrl_SelectFolder, DISPATCH_METHOD, nullptr, {Arg(folder)});
    Pump();
  }
  bool FullyValid() {
    // Starting from VARIANT_FALSE makes a call that fails without writing a result read as
    // invalid.
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(m_control->GetFullValidationStatus(&valid), S_OK);
    return valid == VARIANT_TRUE;
  }
  HWND Item(int id) { return GetDlgItem(m_panel, id); }
  // Takes the log and leaves it empty, so a comparison covers just the calls since the previous
  // one. Expected lists can therefore be written step by step.
  std::vector<std::string> Calls() { return std::exchange(g_calls, {}); }
  void Snapshot(const std::string& name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(m_host, name, &reason)) << reason;
  }

  HWND m_host = nullptr;
  HWND m_panel = nullptr;
  COleControlSite m_site;
  CAXProfileConfigCtrl* m_control = nullptr;
  CComPtr<IProfileSettingsObjectMap> m_map;
  std::vector<DWORD> m_cookies;
  // One entry for each full status event in order of arrival, so the length of the list shows how
  // often the control reported and not just what it said last.
  std::vector<bool> m_fullStatus;
  CEventSink m_events{IID___DProfileConfigCtrlEvents, [this](DISPID dispid, DISPPARAMS* params) {
                        // Other events, or one with a different number of arguments, are ignored.
                        // The comparison is with VARIANT_TRUE, which is -1 and not 1.
                        if (dispid == 1 && params->cArgs == 1) {
                          m_fullStatus.push_back(params->rgvarg[0].boolVal == VARIANT_TRUE);
                        }
                      }};
};

// Three pages are added for two devices, then the folders are walked in turn. Pages 1 and 2 share
// the localiser's folder and page 3 is the scanner's, so the logged numbers show which page each
// step touched.
TEST_F(ProfileConfigCtrlTest, PagesGoToTheirFoldersAndAreDrivenInTheProtocolOrder) {
  EXPECT_TRUE(FullyValid()) << "no page yet";
  // The argument is a set of bits, one for each device. Both bits together also bring the
  // Qualification folder, which makes three; the next test passes 1 alone and gets one folder.
  m_control->Panel().CreateFolders(1 | 2);
  // A null settings map is refused before a page exists: the count below is 3 and not 4, and the
  // first logged call belongs to page 1.
  EXPECT_EQ(AddItem(ItemTypeLocaliserMeasurementScanning, 2000, nullptr), E_INVALIDARG);
  EXPECT_EQ(AddItem(ItemTypeLocaliserDiagnostics, 2002, m_map), S_OK);
  EXPECT_EQ(AddItem(ItemTypeLocaliserDiagnostics, 2002, m_map, kPageProgId, 1005), S_OK);
  EXPECT_EQ(AddItem(ItemTypeScannerMeasurement, 2004, m_map, kPageProgId, 1007), S_OK);
  ASSERT_EQ(CTestPage::pages.size(), 3u);
  // A page receives its settings map before it is asked whether it is valid, since it has nothing
  // to judge without one. Adding a page does not select it, so no OnSelected appears here.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"1:SetSettingsObjectMap", "1:GetValidationStatus",
                                               "2:SetSettingsObjectMap", "2:GetValidationStatus",
                                               "3:SetSettingsObjectMap", "3:GetValidationStatus"}));
  const HWND bar = Item(CProfileConfigCtrl::kOutlookBar);
  ASSERT_EQ(SendMessage(bar, OBM_GETFOLDERCOUNT, 0, 0), 3) << "both devices give Qualification too";
  EXPECT_EQ(SendMessage(bar, OBM_GETITEMCOUNT, 0, 0), 2) << "two pages of one caption, two items";
  EXPECT_EQ(SendMessage(bar, OBM_GETITEMCOUNT, 1, 0), 1);
  EXPECT_EQ(SendMessage(bar, OBM_GETITEMCOUNT, 2, 0), 1) << "the qualification page";
  // Pages stay hidden after they are added; selecting a folder is what shows one.
  for (CTestPage* page : CTestPage::pages) EXPECT_FALSE(IsWindowVisible(page->GetSafeHwnd()));

  SelectFolder(LocaliserFolder);
  // Selection tells the page first, then hands over the API, which is null because this test
  // supplies none, and asks for the status last. Page 2 lies in the same folder but gets no call,
  // as the folder opens on its first item.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"1:OnSelected", "1:SetQuorinApi(null)",
                                               "1:GetValidationStatus"}));
  EXPECT_TRUE(IsWindowVisible(CTestPage::pages[0]->GetSafeHwnd()));
  EXPECT_EQ(TextOf(Item(CProfileConfigCtrl::kGroupBox)), "Diagnostics");
  // The list was not cleared before this point, so the single entry also proves that creating the
  // folders and adding three pages raised no event.
  EXPECT_EQ(m_fullStatus, std::vector<bool>{true}) << "one report with the page's fresh status";
  EXPECT_FALSE(IsWindowVisible(Item(CProfileConfigCtrl::kWarningText)));
  Snapshot("profileconfigctrl_localizer");

  SelectFolder(ScannerFolder);
  // The page being left is told before the next one is selected, so the two are not selected at
  // the same time. Page 3 is pages[2], and its caption id 2004 appears as "Laser" in the group
  // box.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"1:OnDeselected", "3:OnSelected", "3:SetQuorinApi(null)",
                                               "3:GetValidationStatus"}));
  EXPECT_FALSE(IsWindowVisible(CTestPage::pages[0]->GetSafeHwnd()));
  EXPECT_TRUE(IsWindowVisible(CTestPage::pages[2]->GetSafeHwnd()));
  EXPECT_EQ(TextOf(Item(CProfileConfigCtrl::kGroupBox)), "Laser");
  SelectFolder(QualificationFolder);
  // The Qualification folder already has an item although the test added none to it. That page is
  // not one of the recorded ones, so the log holds just the farewell to page 3.
  EXPECT_EQ(Calls(), std::vector<std::string>{"3:OnDeselected"});
  EXPECT_FALSE(IsWindowVisible(CTestPage::pages[2]->GetSafeHwnd()));
  EXPECT_EQ(TextOf(Item(CProfileConfigCtrl::kGroupBox)), "Qualification");
  EXPECT_FALSE(IsWindowVisible(Item(CProfileConfigCtrl::kWarningText))) << "always valid";
}

// With the bit 1 there is a localiser folder and nothing else. An item for another folder is
// skipped with S_OK before its page is created, so a caller need not check which folders exist.
TEST_F(ProfileConfigCtrlTest, AnItemOfAFolderNotShownAddsNothingAndSucceeds) {
  m_control->Panel().CreateFolders(1);
  EXPECT_EQ(AddItem(ItemTypeScannerMeasurement, 2004, m_map), S_OK);
  EXPECT_EQ(AddItem(ItemTypeQualification, 2006, m_map), S_OK) << "no Qualification folder";
  EXPECT_TRUE(CTestPage::pages.empty());
  const HWND bar = Item(CProfileConfigCtrl::kOutlookBar);
  EXPECT_EQ(SendMessage(bar, OBM_GETFOLDERCOUNT, 0, 0), 1);
  SelectFolder(QualificationFolder);
  EXPECT_TRUE(Calls().empty()) << "no Qualification folder: nothing changes";
}

TEST_F(ProfileConfigCtrlTest, TheSelectedPagesReportsShowInTheWarningLineAndTheEvent) {
  m_control->Panel().CreateFolders(1 | 2);
  ASSERT_EQ(AddItem(ItemTypeLocaliserDiagnostics, 2002, m_map), S_OK);
  ASSERT_EQ(AddItem(ItemTypeScannerMeasurement, 2004, m_map), S_OK);
  // The list is in order of creation, so index 0 is the localiser's page and index 1 the
  // scanner's.
  CTestPage& localiser = *CTestPage::pages[0];
  CTestPage& scanner = *CTestPage::pages[1];
  SelectFolder(LocaliserFolder);
  // Selecting the folder raised an event of its own; dropping it lets the comparisons below start
  // with the first report.
  m_fullStatus.clear();

  localiser.Report(false, "The probe is not calibrated.");
  Pump();
  EXPECT_EQ(m_fullStatus, std::vector<bool>{false});
  EXPECT_FALSE(FullyValid());
  const HWND warning = Item(CProfileConfigCtrl::kWarningText);
  EXPECT_TRUE(IsWindowVisible(warning));
  EXPECT_TRUE(IsWindowVisible(Item(CProfileConfigCtrl::kWarningIcon)));
  // The panel puts two blanks on either side of the hint, so the text shown is not equal to the
  // text reported.
  EXPECT_EQ(TextOf(warning), "  The probe is not calibrated.  ");
  Snapshot("profileconfigctrl_warning");

  // The scanner page is not subscribed while it is not shown.
  scanner.Report(false, "unheard");
  Pump();
  EXPECT_EQ(m_fullStatus.size(), 1u);

  localiser.Report(true, "");
  Pump();
  // Each report of the shown page adds one event. The scanner's report in between left no trace,
  // otherwise there would be three entries.
  EXPECT_EQ(m_fullStatus, (std::vector<bool>{false, true}));
  EXPECT_FALSE(IsWindowVisible(warning));
  EXPECT_TRUE(FullyValid());

  // A page that cannot say whether it is valid counts as invalid with the panel's own hint.
  scanner.failValidation = true;
  // The flag has to be set before this call, because selecting a folder is when the page is asked
  // for its status. The text checked below is the panel's and not "unheard", so the earlier report
  // was not kept.
  SelectFolder(ScannerFolder);
  EXPECT_FALSE(FullyValid());
  EXPECT_EQ(TextOf(warning), "  An error occurred while validating this page's settings.  ");
  EXPECT_TRUE(IsWindowVisible(warning));
}

TEST_F(ProfileConfigCtrlTest, APageThatCannotBeCreatedIsReportedAndAddsNoItem) {
  m_control->Panel().CreateFolders(1);
  platform::ui::testing::UiDriver driver;
  // The box opens inside AddItem and blocks until it is answered, so the answer must be arranged
  // beforehand.
  driver.ExpectMessageBox(
      "An error occurred loading the page 'Vendor.Missing.1'.\nAn error occurred creating the ActiveX "
      "control. Check that all necessary localizer and scanner drivers are properly installed.",
      IDOK);
  EXPECT_EQ(AddItem(ItemTypeLocaliserDiagnostics, 2002, m_map, u"Vendor.Missing.1"), E_FAIL);
  EXPECT_EQ(SendMessage(Item(CProfileConfigCtrl::kOutlookBar), OBM_GETITEMCOUNT, 0, 0), 0);
  // The failed page leaves nothing behind that could count as invalid: the result is the same as
  // with no page at all.
  EXPECT_TRUE(FullyValid());
}

TEST_F(ProfileConfigCtrlTest, TheWarningIsWrittenInRedAndItsToolTipSaysTheSame) {
  m_control->Panel().CreateFolders(1);
  ASSERT_EQ(AddItem(ItemTypeLocaliserDiagnostics, 2002, m_map), S_OK);
  SelectFolder(LocaliserFolder);
  CTestPage::pages[0]->Report(false, "The probe is not calibrated.");
  Pump();
  const HWND warning = Item(CProfileConfigCtrl::kWarningText);
  // Only the warning's own window is drawn, so the icon beside it cannot add red pixels. The
  // comparison below is exact and adds 1 for a match, and a single match is enough.
  const platform::gdi::Surface drawn = platform::ui::RenderWindow(warning);
  int red = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) red += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(255, 0, 0);
  }
  EXPECT_GT(red, 0) << "the text is red";

  // The search is by class alone and takes the first top-level tool tip window, so it relies on
  // there being just one.
  const HWND tip = FindWindowW(TOOLTIPS_CLASSW, nullptr);
  ASSERT_TRUE(tip);
  char16_t text[128] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // A tool is identified by its window and id together. The text comes back through lpszText into
  // the buffer above, which is why the same structure can be used again after the hint changes.
  tool.hwnd = m_panel;
  tool.uId = CProfileConfigCtrl::kWarningText;
  tool.lpszText = text;
  SendMessage(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(platform::Utf16ToUtf8(text), "  The probe is not calibrated.  ");
  EXPECT_EQ(static_cast<COLORREF>(SendMessage(tip, TTM_GETTIPTEXTCOLOR, 0, 0)), RGB(255, 0, 0));
  // The delays are in milliseconds: the tip stays for about 65 seconds, appears after 0.3 seconds
  // and has no delay when moving between tools.
  EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 65534);
  EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 300);
  EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 0);

  CTestPage::pages[0]->Report(false, "The probe is too warm.");
  Pump();
  SendMessage(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(platform::Utf16ToUtf8(text), "  The probe is too warm.  ") << "the one tip follows the hint";
}

// The library's device icon `id` at `size` pixels, drawn over white, pixel by pixel.
std::vector<COLORREF> DevicePicture(int id, int size) {
  // LR_SHARED leaves the icon owned by the system, so it is not destroyed here. A missing picture
  // gives an empty vector, which the caller's size check reports with its id.
  const HICON icon = reinterpret_cast<HICON>(
      LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, size, size, LR_SHARED));
  if (!icon) return {};
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, size, size);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIcon(dc, 0, 0, icon);
  std::vector<COLORREF> pixels;
  // Rows run from top to bottom, so pixel (x, y) is at index y * size + x, and two pictures of one
  // size can be compared as vectors.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// Needs neither the fixture nor a control, since the icons come straight from the library's
// resources.
TEST(DeviceIcons, TheThirteenPicturesComeInBothSizesEachOfItsOwnButTheTwoControllers) {
  std::vector<std::vector<COLORREF>> large;
  // The ids 1000 to 1012 are thirteen pictures, and large[i] belongs to id 1000 + i. The small
  // ones are checked for presence and size but are not kept for comparison.
  for (int id = 1000; id <= 1012; ++id) {
    const std::vector<COLORREF> small = DevicePicture(id, 32);
    large.push_back(DevicePicture(id, 48));
    ASSERT_EQ(large.back().size(), 48u * 48u) << id;
    ASSERT_EQ(small.size(), 32u * 32u) << id;
    // The background is white, so 48 * 48 = 2304 white pixels would mean that the icon left no
    // mark.
    EXPECT_NE(std::count(large.back().begin(), large.back().end(), RGB(255, 255, 255)), 48 * 48)
        << id << " draws something";
  }
  for (std::size_t a = 0; a < large.size(); ++a) {
    // Starting at a + 1 visits each pair once, 78 pairs for thirteen pictures. Equality is
    // expected for one pair and rejected for the others, so a picture used twice by mistake fails
    // with both ids.
    for (std::size_t b = a + 1; b < large.size(); ++b) {
      // 1000 and 1001 are both the controller box with an information balloon.
      EXPECT_EQ(large[a] == large[b], a == 0 && b == 1) << 1000 + a << " and " << 1000 + b;
    }
  }
}

}  // namespace
