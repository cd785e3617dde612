// What the host hears from the pages through NotifyValidationStatus and reads with
// GetValidationStatus, without a scanner: the measurement page is always valid; the first
// generation region page refuses Z 25% with Y 50% whatever the rate and warns once that the
// qualification must be updated; an unknown rate is valid on both region pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/KeskDScannerCtrls/tests/measurementsettingsmap.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/testing/stubs.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/testing/driver.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Find;

namespace {

// Loads a page into a test host, connects a sink to its events and checks the same verdict from
// two sides: the notifications the sink collects and the status read back on request. Each test
// calls Show first, because it fills the host, sink and connection point that the rest uses.
// Scroll then moves a trackbar, and the tests look at the last entry heard, the number of entries
// and the message boxes the driver met.
struct Notification {
  bool valid;
  std::string hint;
};

// The host's end of DQuorinConfigCtrlEvents.
class ValiditySink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  // The event interface is a dispinterface, so a query for its IID gets the same IDispatch pointer
  // as a plain query, and its events arrive through Invoke.
  BEGIN_COM_MAP(ValiditySink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(IID_DQuorinConfigCtrlEvents, IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    // Arguments arrive last first.
    if (dispid != DISPID_QuorinConfigCtrlEvents_NotifyValidationStatus || params->cArgs != 2 ||
        params->rgvarg[1].vt != VT_BOOL || params->rgvarg[0].vt != VT_BSTR) {
      // The returned error goes only to the control that fired the event, so the count is what
      // lets a test see a wrong dispid, argument count or type.
      ++malformed;
      return DISP_E_MEMBERNOTFOUND;
    }
    // A null BSTR stands for an empty string and must not reach the conversion; the text is copied
    // because the argument stays the caller's.
    const BSTR hint = params->rgvarg[0].bstrVal;
    heard.push_back({params->rgvarg[1].boolVal != VARIANT_FALSE,
                     hint ? platform::Utf16ToUtf8(hint) : std::string()});
    return S_OK;
  }
  std::vector<Notification> heard;
  int malformed = 0;
};

constexpr char kFieldOfViewRefused[] =
    "The selected field of view is not supported. Please choose a different field of view.";
constexpr char kQualificationWarning[] = "When the field of view is changed, a qualification update is required.";

class ValidityEvents : public testing::Test {
 protected:
  // The control, listened to, with a map holding new KeskD measurement settings whose trigger
  // range is 25 to 77 Hz (the defaults), then selected.
  HWND Show(const char16_t* progId) {
    host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    EXPECT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);
    EXPECT_EQ(CComObject<ValiditySink>::CreateInstance(&sink), S_OK);
    // CreateInstance returns an object with no references, so this takes the first one. The raw
    // sink pointer owns nothing and serves only to read heard and malformed.
    sinkHeld = static_cast<IDispatch*>(sink);
    CComQIPtr<IConnectionPointContainer> container(host->unknown());
    EXPECT_TRUE(container);
    if (container) EXPECT_EQ(container->FindConnectionPoint(IID_DQuorinConfigCtrlEvents, &point), S_OK);
    // Listening starts before the page is selected and given its map, so the notifications these
    // two calls cause are already heard.
    if (point) EXPECT_EQ(point->Advise(sinkHeld, &cookie), S_OK);

    map = MakeMeasurementSettingsMap();
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    platform::ui::testing::Pump();
    // The page is the first child of the control's window, and it is the window Scroll sends its
    // messages to.
    return GetWindow(host->control(), GW_CHILD);
  }
  void TearDown() override {
    // The point is empty when Show never got that far or when a test has already disconnected and
    // released it, so the cookie is not used twice.
    if (point) point->Unadvise(cookie);
  }

  // Both results are passed as VT_BYREF variants, so the control writes straight into the two
  // locals. Starting from VARIANT_FALSE means that a call that writes nothing does not read as
  // valid. The hint returned is the caller's to free, and SysFreeString accepts null.
  Notification Status() {
    VARIANT_BOOL valid = VARIANT_FALSE;
    BSTR hint = nullptr;
    VARIANT v = {}, h = {};
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = &valid;
    h.vt = VT_BYREF | VT_BSTR;
    h.pbstrVal = &hint;
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {v, h}), S_OK);
    Notification status{valid != VARIANT_FALSE, hint ? platform::Utf16ToUtf8(hint) : std::string()};
    SysFreeString(hint);
    return status;
  }

  std::unique_ptr<ControlHost> host;
  CComObject<ValiditySink>* sink = nullptr;
  CComPtr<IDispatch> sinkHeld;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  CComPtr<IProfileSettingsObjectMap> map;
};

// Scrolls the trackbar to the position as a person would, the page told as its parent.
void Scroll(HWND page, int trackbar, UINT message, int position) {
  const HWND bar = Find(page, trackbar);
  SendMessageW(bar, TBM_SETPOS, TRUE, position);
  // TBM_SETPOS moves the thumb without telling the parent, so the message a drag would cause is
  // sent by hand: the request and position packed in WPARAM, the trackbar in LPARAM.
  SendMessageW(page, message, MAKEWPARAM(SB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
  platform::ui::testing::Pump();
}

TEST_F(ValidityEvents, TheMeasurementPageIsAlwaysValid) {
  platform::ui::testing::UiDriver driver;  // any box fails the test
  Show(u"KeskDScannerCtrls.MeasSettingsCtrl.1");
  // The loop below would pass on an empty list, so at least one notification is required first.
  ASSERT_FALSE(sink->heard.empty()) << "the profile shown is reported";
  for (const Notification& n : sink->heard) {
    EXPECT_TRUE(n.valid);
    EXPECT_EQ(n.hint, "");
  }
  EXPECT_EQ(sink->malformed, 0);
}

TEST_F(ValidityEvents, TheFirstGenerationPageRefusesTheSmallestRegionAndWarnsOnce) {
  platform::ui::testing::UiDriver driver;
  const HWND page = Show(u"KeskDScannerCtrls.RoiSettingsCtrl.1");
  ASSERT_FALSE(sink->heard.empty());
  EXPECT_TRUE(sink->heard.back().valid) << "no scanner: the rate is unknown";
  EXPECT_TRUE(Status().valid);

  // The box has to be announced before the scroll that raises it, since the driver answers it
  // while the page is still handling the move.
  driver.ExpectMessageBox(kQualificationWarning, IDOK);
  Scroll(page, 231, WM_VSCROLL, 3);  // Z 25%
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver.MessageBoxes()[0].type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  EXPECT_TRUE(sink->heard.back().valid) << "Z 25% with Y 100%";

  // The last entry alone could be an old one; the count shows that this move caused exactly one
  // new notification.
  const std::size_t before = sink->heard.size();
  Scroll(page, 232, WM_HSCROLL, 1);  // Y 50%
  ASSERT_EQ(sink->heard.size(), before + 1);
  EXPECT_FALSE(sink->heard.back().valid);
  EXPECT_EQ(sink->heard.back().hint, kFieldOfViewRefused);
  const Notification status = Status();
  EXPECT_FALSE(status.valid);
  EXPECT_EQ(status.hint, kFieldOfViewRefused);

  Scroll(page, 231, WM_VSCROLL, 2);  // Z 50%
  EXPECT_TRUE(sink->heard.back().valid);
  EXPECT_EQ(sink->heard.back().hint, "");
  EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "the warning comes once";
  EXPECT_EQ(sink->malformed, 0);
}

// The warning is given once for each page shown, not once for the process. The driner's list of
// boxes keeps growing over both rounds, so after two scrolls on each page it holds 1 box, then 2.
TEST_F(ValidityEvents, EachFirstGenerationPageInTurnWarnsOnce) {
  platform::ui::testing::UiDriver driver;
  for (int page = 1; page <= 2; ++page) {
    driver.ExpectMessageBox(kQualificationWarning, IDOK);
    const HWND shown = Show(u"KeskDScannerCtrls.RoiSettingsCtrl.1");
    Scroll(shown, 231, WM_VSCROLL, 1);
    Scroll(shown, 231, WM_VSCROLL, 2);
    EXPECT_EQ(driver.MessageBoxes().size(), static_cast<std::size_t>(page)) << "page " << page;
    // The sink is disconnected and the point released while the control still exists. The empty
    // point is then ready for the next Show, and TearDown skips it.
    if (point) point->Unadvise(cookie);
    point.Release();
    host.reset();  // the page goes with its control
  }
}

TEST_F(ValidityEvents, TheSecondGenerationPageWithoutAScannerIsValid) {
  // No box is announced to this driver, so a qualification warning would fail the test.
  platform::ui::testing::UiDriver driver;
  const HWND page = Show(u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1");
  ASSERT_FALSE(sink->heard.empty());
  EXPECT_TRUE(sink->heard.back().valid) << sink->heard.back().hint;
  EXPECT_TRUE(Status().valid);
  Scroll(page, 231, WM_VSCROLL, 1);  // Z 50%: no warning on this page
  EXPECT_TRUE(sink->heard.back().valid) << sink->heard.back().hint;
  EXPECT_EQ(sink->malformed, 0);
}

}  // namespace
