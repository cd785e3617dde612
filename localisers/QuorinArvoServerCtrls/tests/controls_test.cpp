// The Arvo driver controls hosted as the hardware configuration dialog hosts them: the library
// registered from its file (its components key read back, then removed), both controls created
// by ProgID and called by dispid; the probe-settings control embedding a test control served
// under the probe-settings ProgID, or showing its fallback page when none is registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "localisers/QuorinArvoServerCtrls/tests/support/fakeapi.h"
#include "localisers/QuorinArvoServerCtrls/tests/support/testprobecontrol.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_ARVO_CTRLS_LIBRARY)

namespace {

namespace ui = platform::ui::testing;
using arvoctrlstest::TestProbeControl;
using controls_test::ControlHost;
using Call = TestProbeControl::Call;

// The driver's components key, which DllRegisterServer writes under HKEY_LOCAL_MACHINE and
// DllUnregisterServer takes away again.
constexpr char16_t kComponents[] = u"SOFTWARE\\Quorin\\API\\Components\\QuorinArvoServer.ArvoDriver.1";

// Returns a value's raw characters, or a marker text that tells an absent key from an absent
// value, so a failed comparison shows which was wrong. A null name reads the key's default value.
// The type is left untouched when the key cannot be opened.
std::u16string ReadString(const std::u16string& path, const char16_t* name, DWORD* type,
                          HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = KEY_WOW64_64KEY) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return u"<no key>";
  }
  // Room for 512 characters. A longer value makes the query fail with ERROR_MORE_DATA and is
  // reported as missing.
  char16_t data[512] = {};
  DWORD size = sizeof(data);
  const LONG rc = RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return u"<missing>";
  // The size comes back in bytes and includes the stored terminator, so the result ends in a null
  // character. Callers therefore expect "Localiser" with length 10, not 9.
  return std::u16string(data, size / sizeof(char16_t));
}

// Builds the REG_MULTI_SZ form of a control's entry: a null after each of the three texts and one
// more to close the list, as in 2002, null, ProgID, null, 1005, null, null. The order of the three
// is part of what is compared.
std::u16string Triple(const char16_t* caption, const char16_t* progId, const char16_t* icon) {
  std::u16string text;
  for (const char16_t* item : {caption, progId, icon}) {
    text += item;
    text += u'\0';
  }
  return text + u'\0';
}

// Wraps the caller's variable by reference, so the control writes straight into it. The variant
// owns nothing and must not outlive the variable. A null pointer is wrapped just the same, which
// is how the tests reach the E_POINTER answers.
VARIANT OutBool(VARIANT_BOOL* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = value;
  return v;
}

// The same by-reference wrapping for a text. The pointer to the BSTR is passed on as it is, null
// included.
VARIANT OutText(BSTR* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = value;
  return v;
}

// Calls an export that takes no arguments and returns an HRESULT. The cast goes through a plain
// function pointer type because GetProcAddress knows nothing of the signature. A name the library
// does not export gives E_FAIL instead of a jump through null.
HRESULT CallLibrary(HMODULE library, const char* name) {
  auto call = reinterpret_cast<HRESULT (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
  return call ? call() : E_FAIL;
}

// Holds one hosted control and one scripted API per test. SetUp creates no control, so a test can
// choose the ProgID and prepare the API first, then drive the control by dispid as the dialog
// does.
class ArvoControls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    api = arvoctrlstest::MakeFakeApi();
  }
  // The control gets 676 by 304 inside the 684 by 312 host window; the fallback test expects the
  // page to fill exactly this size.
  HRESULT Create(const char16_t* progId) { return host.Create(progId, {0, 0, 676, 304}); }
  HRESULT CallControl(DISPID dispid, std::initializer_list<VARIANT> args) {
    return host.Call(dispid, args);
  }
  // Reads api at the time of the call, so a test may swap in a new fake between two calls.
  HRESULT GiveApi() {
    return host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api->Api())});
  }
  HRESULT Validation(VARIANT_BOOL* valid, BSTR* hint) {
    return host.Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {OutBool(valid), OutText(hint)});
  }
  // The topmost child of the control's window: its own page, or the embedded control's window.
  HWND Child() { return GetWindow(host.control(), GW_CHILD); }
  // Holds for both controls without an API given: either null out-pointer is refused, and so is a
  // null API. The complete call in between shows that a refusal does not stop later calls from
  // working.
  void ExpectNullPointersRefused() {
    VARIANT_BOOL valid = VARIANT_FALSE;
    // An impossible pointer, so that the null expected below must have been written by the
    // control. It must not be freed or read before that.
    BSTR hint = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(Validation(nullptr, &hint), E_POINTER);
    EXPECT_EQ(Validation(&valid, nullptr), E_POINTER);
    EXPECT_EQ(Validation(&valid, &hint), S_OK);
    EXPECT_EQ(valid, VARIANT_TRUE);
    EXPECT_EQ(hint, nullptr);
    EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(nullptr)}),
              E_POINTER);
  }

  ui::UiDriver driver;
  CComPtr<CComObject<arvoctrlstest::FakeApi>> api;
  // Declared last and so destroyed first: the hosted control goes before the fixture gives up its
  // reference to the API.
  ControlHost host{QUORIN_ARVO_CTRLS_LIBRARY, 684, 312};
};

// Runs one round trip: read back what registration wrote, create a settings object through the
// registered factory, then unregister and see the entries gone. The unregistering has to come
// last, since the creation by ProgID depends on the keys.
TEST_F(ArvoControls, RegistrationNamesTheFactoryAndBothControlsForTheDriver) {
  DWORD type = 0;
  const std::u16string settings = std::u16string(kComponents) + u"\\SettingsObject";
  // The explicit lengths take in the terminator that ReadString keeps: 9 characters and a null
  // make 10 here, and 39 and a null make 40 for the factory's ProgID below.
  EXPECT_EQ(ReadString(settings, nullptr, &type), std::u16string(u"Localiser", 10));
  EXPECT_EQ(ReadString(settings, u"SettingsFactory", &type),
            std::u16string(u"QuorinArvoServerCtrls.SettingsFactory.1", 40));
  EXPECT_EQ(ReadString(settings + u"\\DiagnosticsControls", u"Control1", &type),
            Triple(u"2002", u"QuorinArvoServerCtrls.Diagnostics.1", u"1005"));
  // The type is checked apart from the text, because a plain string with the same embedded nulls
  // would compare equal.
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(ReadString(settings + u"\\MeasurementForTactileControls", u"Control1", &type),
            Triple(u"2003", u"QuorinArvoServerCtrls.ProbeSettings.1", u"1004"));
  // Class entries are read through HKEY_CLASSES_ROOT with no view flag, unlike the components key,
  // which is read in the 64-bit view.
  EXPECT_EQ(ReadString(u"AppID\\{BD53ADE2-111F-4074-9932-B31955751049}", nullptr, &type,
                       HKEY_CLASSES_ROOT, 0),
            std::u16string(u"QuorinArvoServerCtrls", 22));
  CLSID clsid{};
  // An assertion, not an expectation: without a class id the creation that follows would test
  // nothing.
  ASSERT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.SettingsFactory.1", &clsid), S_OK);
  CComPtr<IProfileSettingsFactory> factory;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComPtr<IXmlBstrSerializable> object;
  // Shows that the factory is not merely registered but can make an object for a type it serves.
  EXPECT_EQ(factory->CreateSettingsObject(LocaliserMeasurementSettingsForTactile, &object), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.Diagnostics.1", &clsid), S_OK);
  EXPECT_EQ(clsid, (CLSID{0xFB8092D2, 0x27CF, 0x407F, {0xA6, 0x69, 0xB7, 0xA0, 0xF7, 0xA8, 0x9C, 0xA5}}));
  EXPECT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.ProbeSettings.1", &clsid), S_OK);
  EXPECT_EQ(clsid, (CLSID{0x42926D68, 0xDE51, 0x4CD9, {0xB2, 0x22, 0x76, 0xE4, 0x49, 0x33, 0xEA, 0x61}}));
  // Both controls under the type name of string 1; the factory with its description and
  // version-independent ProgID.
  const auto classes = [&](const std::u16string& path, const char16_t* name = nullptr) {
    // Drops the trailing nulls, so the texts below can be written as plain literals. The marker
    // texts for an absent key or value pass through unchanged and still fail the comparison.
    std::u16string value = ReadString(path, name, &type, HKEY_CLASSES_ROOT, 0);
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    return value;
  };
  EXPECT_EQ(classes(u"CLSID\\{FB8092D2-27CF-407F-A669-B7A0F7A89CA5}"), u"QuorinArvoServer Configuration Control 1");
  EXPECT_EQ(classes(u"CLSID\\{42926D68-DE51-4CD9-B222-76E44933EA61}"), u"QuorinArvoServer Configuration Control 1");
  EXPECT_EQ(classes(u"QuorinArvoServerCtrls.SettingsFactory.1"), u"CCoMArvoSettingsFactory Class");
  EXPECT_EQ(classes(u"QuorinArvoServerCtrls.SettingsFactory\\CurVer"), u"QuorinArvoServerCtrls.SettingsFactory.1");

  // Both references are given up first, so the test holds no object of the library while it
  // unregisters.
  object.Release();
  factory.Release();
  EXPECT_EQ(CallLibrary(host.library(), "DllUnregisterServer"), S_OK);
  // The marker for an absent key: the whole SettingsObject branch must be gone, not just its
  // values.
  EXPECT_EQ(ReadString(settings, nullptr, &type), u"<no key>");
  EXPECT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.SettingsFactory.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.ProbeSettings.1", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ArvoControls, NullPointersGiveEPointerOnTheDiagnosticsControl) {
  ASSERT_EQ(Create(u"QuorinArvoServerCtrls.Diagnostics.1"), S_OK);
  ExpectNullPointersRefused();
}

TEST_F(ArvoControls, NullPointersGiveEPointerOnTheProbeSettingsControl) {
  ASSERT_EQ(Create(u"QuorinArvoServerCtrls.ProbeSettings.1"), S_OK);
  ExpectNullPointersRefused();
}

// Follows the control from its untouched page through refused arguments to a disconnected API. The
// refusals come first, and the page must still react properly to the valid API after them.
TEST_F(ArvoControls, TheDiagnosticsControlShowsItsPageAndTheUnavailableTextWhenDisconnected) {
  ASSERT_EQ(Create(u"QuorinArvoServerCtrls.Diagnostics.1"), S_OK);
  const HWND page = Child();
  ASSERT_TRUE(page);
  EXPECT_EQ(ui::TextOf(ui::Find(page, 217)), "Driver info");
  // Before an API is given the probe text shows and the unavailable text (235) is hidden; the
  // disconnected API below swaps the two.
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 1018)));
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 235)));
  host.Snapshot("arvo_diagnostics_control");
  // This control refuses null and foreign objects alike with E_INVALIDARG, whereas the
  // probe-settings control answers E_POINTER to null and S_OK to any other object.
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                        {controls_test::Unknown(nullptr)}),
            E_INVALIDARG);
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                        {controls_test::Unknown(host.unknown())}),
            E_INVALIDARG);
  // The host's own object stands in for something that is not an API; the call must be refused,
  // not ignored.
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(host.unknown())}),
            E_INVALIDARG);
  api->state = ConnectionStateDisconnected;
  // Being disconnected is a normal state: the call succeeds and the page merely changes what it
  // shows.
  EXPECT_EQ(GiveApi(), S_OK);
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 235)));
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 1018)));
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 217)));
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  // The connection sink is tied to selection: advised by OnSelected and withdrawn by OnDeselected,
  // so a page that is not in front gets no events.
  EXPECT_TRUE(api->Advised());
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
  EXPECT_FALSE(api->Advised());
}

// No test control is registered here, so the ProgID cannot be served and the control shows its own
// page. The dialog's calls must still be answered as if nothing were missing, up to the point
// where a handle needs a receiver.
TEST_F(ArvoControls, WithoutTheProbeSettingsControlTheFallbackPageShowsAndTheCallsAnswer) {
  ASSERT_EQ(Create(u"QuorinArvoServerCtrls.ProbeSettings.1"), S_OK);
  const HWND page = Child();
  ASSERT_TRUE(page);
  EXPECT_EQ(ui::TextOf(ui::Find(page, 216)), "Probe settings GUI not installed properly");
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 216)));
  RECT area{};
  GetClientRect(page, &area);
  EXPECT_EQ(area.right, 676) << "the page fills the control";
  EXPECT_EQ(area.bottom, 304);
  host.Snapshot("arvo_probesettings_fallback");

  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                        {controls_test::Unknown(nullptr)}),
            E_POINTER);
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_SetSettingsObjectMap,
                        {controls_test::Unknown(host.unknown())}),
            S_OK)
      << "any object: the map is not used";
  VARIANT_BOOL valid = VARIANT_FALSE;
  BSTR hint = nullptr;
  EXPECT_EQ(Validation(&valid, &hint), S_OK);
  // Unselected, the control does not ask the API for a handle, so the absent receiver goes
  // unnoticed and the result is S_OK.
  EXPECT_EQ(GiveApi(), S_OK) << "not selected";
  EXPECT_TRUE(api->handleIds.empty());
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  // Selected, the same call asks for one handle and then fails, since there is no embedded control
  // to take it.
  EXPECT_EQ(GiveApi(), E_FAIL) << "a handle but nothing to attach it to";
  EXPECT_EQ(api->handleIds.size(), 1u);
  EXPECT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
}

// Creates the probe-settings control with the test control served under the embedded ProgID. The
// registration is a member, so it is already in force when SetUp creates the outer control;
// creating that any earlier would give the fallback page.
class ArvoProbeSettingsHosting : public ArvoControls {
 protected:
  // The base comes first because it sets the font engine and makes the API. Creation already calls
  // the test control, so every test starts with calls on record.
  void SetUp() override {
    ArvoControls::SetUp();
    ASSERT_EQ(Create(u"QuorinArvoServerCtrls.ProbeSettings.1"), S_OK);
  }
  // The calls since the last look.
  std::vector<Call> NewCalls() {
    // Returns the tail of the record and moves the mark to its end: with 2 calls seen and 5
    // recorded it gives the last 3, and an immediate second look gives none. Dispids(), in
    // contrast, spans the whole record.
    std::vector<Call> calls(control->calls.begin() + static_cast<std::ptrdiff_t>(seen),
                            control->calls.end());
    seen = control->calls.size();
    return calls;
  }

  // Declared before the registration, which is built from it and is destroyed before it.
  CComPtr<TestProbeControl> control = TestProbeControl::Make();
  arvoctrlstest::TestProbeControlRegistration registration{control};
  std::size_t seen = 0;
};

TEST_F(ArvoProbeSettingsHosting, TheControlMakesItsWindowInTheControlAndFollowsItsSize) {
  // The handle travels as a 32-bit automation argument, so the expected value is narrowed in the
  // same way.
  const LONG hwnd = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(host.control()));
  const std::vector<Call> made = NewCalls();
  ASSERT_FALSE(made.empty());
  // The window request must be the very first call, with the outer control's window as its
  // argument. A call made before it, such as one for a locale, would take its place at the front.
  EXPECT_EQ(made.front(), (Call{2, {hwnd}})) << "no locale known: no LoadLocale";
  EXPECT_EQ(control->lastLocale, static_cast<LCID>(LOCALE_USER_DEFAULT));
  // The control must be invoked as a method with positional arguments; the next check rules out
  // named ones.
  EXPECT_EQ(control->lastFlags, DISPATCH_METHOD);
  EXPECT_EQ(control->namedArguments, 0u);
  ASSERT_TRUE(control->window);
  EXPECT_EQ(GetParent(control->window), host.control());
  EXPECT_EQ(Child(), control->window);
  // The embedded window is the first child and has no sibling after it, so it is the only child.
  EXPECT_FALSE(GetWindow(control->window, GW_HWNDNEXT)) << "no fallback page";

  SetWindowPos(host.control(), nullptr, 0, 0, 500, 280, SWP_NOMOVE | SWP_NOZORDER);
  const std::vector<Call> resized = NewCalls();
  ASSERT_FALSE(resized.empty());
  // The last call is compared because a resize may lead to several; what counts is that the final
  // size, 500 by 280, arrives.
  EXPECT_EQ(resized.back(), (Call{5, {500, 280}}));
  RECT area{};
  GetWindowRect(control->window, &area);
  EXPECT_EQ(area.right - area.left, 500);
  EXPECT_EQ(area.bottom - area.top, 280);
  host.Snapshot("arvo_probesettings_embedded");
}

// Attaching depends on the order of two events: the API must arrive while the control is selected.
// An API given earlier is kept, but selecting afterwards does not attach it, so the dialog has to
// give it again.
TEST_F(ArvoProbeSettingsHosting, TheHandleIsAttachedOnlyWhenTheApiComesWhileSelected) {
  // Discards the calls made during creation, so that the empty checks below speak of this test's
  // steps alone.
  NewCalls();
  ASSERT_EQ(GiveApi(), S_OK);
  EXPECT_TRUE(NewCalls().empty()) << "not selected: the API is only kept";
  EXPECT_TRUE(api->handleIds.empty());
  ASSERT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_TRUE(NewCalls().empty()) << "selecting attaches nothing";

  ASSERT_EQ(GiveApi(), S_OK);
  ASSERT_EQ(api->handleIds.size(), 1u);
  EXPECT_EQ(api->handleIds[0], IID_ILocaliserCalibrationHandle);
  // The whole record: 2 and 5 come from creation, 4 and 3 from this one call, with the attachment
  // last.
  EXPECT_EQ(control->Dispids(), (std::vector<DISPID>{2, 5, 4, 3}));
  EXPECT_EQ(control->attached.p, api->handle.p) << "the API's calibration handle";

  ASSERT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
  NewCalls();
  EXPECT_EQ(GiveApi(), S_OK);
  EXPECT_TRUE(NewCalls().empty()) << "deselected: nothing detached or attached";
  // Deselecting does not take the handle away; the embedded control still holds the one it was
  // given.
  EXPECT_EQ(control->attached.p, api->handle.p);
}

// Walks through each way of having no handle, all of which count as success and leave the embedded
// control alone, and ends with a handle whose attachment fails. Only that last case gives the
// caller an error.
TEST_F(ArvoProbeSettingsHosting, NoHandleMeansNothingAttachedAndTheAttachmentsResultIsReturned) {
  ASSERT_EQ(CallControl(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  NewCalls();
  api->state = ConnectionStateDisconnected;
  EXPECT_EQ(GiveApi(), S_OK);
  EXPECT_TRUE(api->handleIds.empty()) << "disconnected: no handle asked for";
  api->state = ConnectionStateConnected;
  api->handleResult = E_UNEXPECTED;
  EXPECT_EQ(GiveApi(), S_OK);
  api->handleResult = S_OK;
  // The request now succeeds but yields null, which is treated like a refused handle.
  api->handle.Release();
  EXPECT_EQ(GiveApi(), S_OK) << "a null handle";
  // With the connection state unreadable the control stops before asking for a handle.
  api->stateResult = E_UNEXPECTED;
  EXPECT_EQ(GiveApi(), S_OK);
  EXPECT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(host.unknown())}),
            S_OK)
      << "not the API: none held";
  EXPECT_TRUE(NewCalls().empty());
  // Two requests in all: the refused one and the one that gave null. The disconnected state, the
  // unreadable state and the object that is not an API added none.
  EXPECT_EQ(api->handleIds.size(), 2u);

  // A new fake clears the failures scripted above, so the next error can come only from the
  // embedded control.
  api = arvoctrlstest::MakeFakeApi();
  control->failing = 3;
  control->failure = E_ACCESSDENIED;
  EXPECT_EQ(GiveApi(), E_ACCESSDENIED);
  // The failing call is the last one made: after the attachment is refused nothing further is
  // sent.
  EXPECT_EQ(NewCalls().back().dispid, 3);
}

// Written without the hosting fixture, since that creates the control in SetUp, too early to
// script a failure. Here the test control is found and created but cannot make its window, which
// must end in the same page as having no control at all.
TEST(ArvoProbeSettingsCreation, AControlThatCannotMakeItsWindowGivesTheFallbackPage) {
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  ControlHost host{QUORIN_ARVO_CTRLS_LIBRARY, 684, 312};
  CComPtr<TestProbeControl> control = TestProbeControl::Make();
  // Set before Create, because the window is requested during creation.
  control->failing = 2;
  arvoctrlstest::TestProbeControlRegistration registration{control};
  ASSERT_EQ(host.Create(u"QuorinArvoServerCtrls.ProbeSettings.1", {0, 0, 676, 304}), S_OK);
  // Proves that the test control was really asked, so the fallback page is due to its failure and
  // not to a missing registration.
  EXPECT_EQ(control->Dispids().front(), 2);
  const HWND page = GetWindow(host.control(), GW_CHILD);
  EXPECT_EQ(ui::TextOf(ui::Find(page, 216)), "Probe settings GUI not installed properly");
}

}  // namespace

#endif
