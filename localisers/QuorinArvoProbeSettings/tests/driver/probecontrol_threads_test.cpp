// Purpose: the probe-settings control's methods as its hosts call them, by DISPID and through
// the vtable: nothing opens before CreateControl, the size follows SetControlSize with every
// control in its relative place, the probe methods answer S_OK only when the dialog's flow
// succeeded, and the attach rules (null, twice, an object that is no probe manager).
#include <algorithm>
#include <thread>
#include <vector>

#include "localisers/QuorinArvoProbeSettings/tests/support/probecontrolfixture.h"
#include "platform/oleaut/variant.h"
#include "platform/registry/registry.h"

namespace {

using namespace probeui_test;

// Exercises one live control through raw interface calls, late-bound calls and window messages,
// then checks both the returned code and what the driver's database holds afterwards. A test that
// needs the dialog calls Show() and then Attach(); those that skip them cover the control without
// a window or a probe manager. A call that opens the modal probe dialog does not return until that
// dialog closes, so its uiDriver.OnModal handler is registered before the call. DriverDatabase()
// reads the driver's own state, not the dialog's copy, which is how a refused call is shown to
// have written nothing.
VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// A text value under HKEY_CLASSES_ROOT; "(none)" when the key or value is missing.
std::string ClassesValue(const char16_t* path, const char16_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  char16_t data[256] = {};
  // One character is held back from the size given to the registry: a stored string need not end
  // in a null, and the zeroed last element then ends it. With 256 elements at most 255 characters
  // are read; a longer value fails the query and reads as "(none)".
  DWORD size = sizeof data - sizeof(char16_t);
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? platform::Utf16ToUtf8(data) : "(none)";
}

class ProbeControl : public ProbeControlTest {
 protected:
  // Arguments come in their declared order. Only the result is cleared, so an argument that owns
  // memory, such as a BSTR, stays the caller's to free; the integers and booleans passed here own
  // nothing.
  HRESULT Invoke(DISPID dispid, std::vector<VARIANT> args) {
    CComQIPtr<IDispatch> dispatch(control.p);
    // DISPPARAMS holds the last argument first, so {320, 210} for a width and height must travel
    // as {210, 320}. The vector is a by-value copy, so the caller's order is untouched.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = dispatch->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
  }
};

// The same table is read twice: each value must be there while the library is registered, and each
// must read "(none)" once DllUnregisterServer has run.
TEST_F(ProbeControl, RegistrationWritesTheClassItsProgIdsAndItsAppIdAndRemovesThem) {
  constexpr char16_t kClass[] = u"CLSID\\{97CF47B1-6703-497E-83AA-0A221291F3D4}";
  const std::u16string server = std::u16string(kClass) + u"\\InprocServer32";
  const std::u16string typeLibrary = std::u16string(kClass) + u"\\TypeLib";
  struct Row {
    std::u16string path;
    const char16_t* name;
    const char* value;
  };
  const Row rows[] = {
      {u"ArvoProbeUI.Config.1", nullptr, "CoArvoProbeSettingsUI Class"},
      {u"ArvoProbeUI.Config.1\\CLSID", nullptr, "{97CF47B1-6703-497E-83AA-0A221291F3D4}"},
      {u"ArvoProbeUI.Config", nullptr, "CoArvoProbeSettingsUI Class"},
      {u"ArvoProbeUI.Config\\CurVer", nullptr, "ArvoProbeUI.Config.1"},
      {kClass, nullptr, "CoArvoProbeSettingsUI Class"},
      {kClass, u"AppID", "{5D204B84-9412-461F-B728-044DB8A7C94A}"},
      {server, u"ThreadingModel", "Single"},
      {typeLibrary, nullptr, "{EC37134A-8D98-4938-83F1-02F74A961BF3}"},
      {u"AppID\\{5D204B84-9412-461F-B728-044DB8A7C94A}", nullptr, "QuorinArvoProbeSettings"},
      {u"AppID\\QuorinArvoProbeSettings.DLL", u"AppID", "{5D204B84-9412-461F-B728-044DB8A7C94A}"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ClassesValue(row.path.c_str(), row.name), row.value) << platform::Utf16ToUtf8(row.path);
  }
  EXPECT_EQ(ClassesValue(server.c_str()), QUORIN_ARVO_PROBE_SETTINGS_LIBRARY);
  // The test's reference is dropped before unregistering, so the control is not in use while its
  // class entries are removed.
  control.Release();
  ASSERT_EQ(Export(library, "DllUnregisterServer")(), S_OK);
  for (const Row& row : rows) {
    EXPECT_EQ(ClassesValue(row.path.c_str(), row.name), "(none)") << platform::Utf16ToUtf8(row.path);
  }
  CLSID clsid{};
  // The lookup a host would make by ProgID must fail as well, not just the direct registry reads.
  EXPECT_NE(CLSIDFromProgID(kArvoProbeSettingsUIProgId, &clsid), S_OK);
}

// Show() is left out on purpose: the identity is one the driver knows, so the missing window is
// what makes these calls fail. LoadLocale is the exception and answers S_OK without a window.
TEST_F(ProbeControl, WithoutItsWindowTheProbeMethodsFailAndOpenNothing) {
  const LONG mounted = ProbeId(kProbeHard, kMountedSerial);
  EXPECT_EQ(control->EditProbe(mounted, VARIANT_FALSE), E_FAIL);
  EXPECT_EQ(control->CalibrateProbe(mounted), E_FAIL);
  EXPECT_EQ(control->ActivateProbe(mounted), E_FAIL);
  EXPECT_EQ(control->SetControlSize(300, 200), E_FAIL);
  // DISPID 8 is ActivateProbe, so the late-bound path must fail the same way as the direct call
  // above.
  EXPECT_EQ(Invoke(8, {Long(mounted)}), E_FAIL);
  EXPECT_EQ(control->LoadLocale(nullptr), S_OK);
  EXPECT_EQ(control->LoadLocale(CComBSTR(u"..\\..\\x")), S_OK) << "a name of no locale changes nothing";
}

// The fixture's control is the live object here: the library answers S_FALSE while it is held and
// S_OK as soon as it is released.
TEST_F(ProbeControl, TheLibraryUnloadsOnlyWithoutLiveObjects) {
  EXPECT_EQ(Export(library, "DllCanUnloadNow")(), S_FALSE);
  control.Release();
  EXPECT_EQ(Export(library, "DllCanUnloadNow")(), S_OK);
}

// IDOK, IDCANCEL and Escape would close an ordinary dialog. This one is a child of its host, so
// ending itself would leave the host with an empty frame; it must stay visible and the active
// probe must not change.
TEST_F(ProbeControl, TheEmbeddedDialogNeverEndsItself) {
  Show();
  Attach();
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ui::Key(VK_ESCAPE, false, list);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0);
}

TEST_F(ProbeControl, AttachRules) {
  Show();
  CComBSTR error;
  EXPECT_EQ(control->AttachProbeManager(nullptr, &error), E_POINTER);
  // The control itself serves as a valid COM object of the wrong kind, which separates
  // E_NOINTERFACE from the E_POINTER given for null. Neither refusal may count as an attachment,
  // because Attach() below still has to succeed.
  EXPECT_EQ(control->AttachProbeManager(control.p, &error),
            E_NOINTERFACE);
  Attach();
  EXPECT_EQ(control->AttachProbeManager(otherHandle, &error), E_FAIL) << "one is attached";
  EXPECT_EQ(Rows(list), 1) << "the first stays";
}

TEST_F(ProbeControl, TheSizeFollowsTheHostAndTheControlsKeepTheirRelativePlaces) {
  Show();
  Attach();
  RECT before{}, dialogBefore{};
  GetWindowRect(list, &before);
  GetWindowRect(dialog, &dialogBefore);
  // DISPID 5 is SetControlSize. Width and height differ, so arguments passed in the wrong order
  // would give 210 by 320 and fail the checks below.
  ASSERT_EQ(Invoke(5, {Long(320), Long(210)}), S_OK);
  RECT after{}, dialogAfter{};
  GetWindowRect(list, &after);
  GetWindowRect(dialog, &dialogAfter);
  EXPECT_EQ(dialogAfter.right - dialogAfter.left, 320);
  EXPECT_EQ(dialogAfter.bottom - dialogAfter.top, 210);
  EXPECT_EQ(dialogAfter.left, dialogBefore.left) << "not moved";
  // The dialog starts at 640 by 420, so both factors are 0.5: a list 300 pixels wide would become
  // 150. The tolerance of one pixel allows for rounding to whole pixels.
  const double sx = 320.0 / 640.0, sy = 210.0 / 420.0;
  EXPECT_NEAR(after.right - after.left, (before.right - before.left) * sx, 1.0);
  EXPECT_NEAR(after.bottom - after.top, (before.bottom - before.top) * sy, 1.0);
  EXPECT_NEAR(after.left - dialogAfter.left, (before.left - dialogBefore.left) * sx, 1.0);
  Snapshot(hostWindow, "arvo_probe_settings_small");
}

TEST_F(ProbeControl, EditProbeAnswersByTheDialogsOutcome) {
  Show();
  Attach();
  const LONG mounted = ProbeId(kProbeHard, kMountedSerial);
  // The second argument limits the call to probes already in the database. No modal handler is
  // registered for these two calls because no dialog may open.
  EXPECT_EQ(control->EditProbe(ProbeId(kProbeHard, 1234), VARIANT_TRUE), E_FAIL) << "not found, existing only";
  EXPECT_EQ(control->EditProbe(ProbeId(kProbeHard, 0), VARIANT_TRUE), E_FAIL) << "serial 0 is never found";

  uiDriver.OnModal([&](HWND info) { ui::Click(ui::Find(info, IDCANCEL)); });
  EXPECT_EQ(control->EditProbe(mounted, VARIANT_FALSE), E_FAIL) << "cancelled";

  uiDriver.OnModal([&](HWND info) {
    Retype(info, kInfoName, "Tip 6 mm (worn)");
    ui::Click(ui::Find(info, IDOK));
  });
  VARIANT no;
  VariantInit(&no);
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  // DISPID 6 is EditProbe; the flag has to travel as VT_BOOL.
  EXPECT_EQ(Invoke(6, {Long(mounted), no}), S_OK);
  EXPECT_EQ(Utf8(DriverDatabase().ProbeInfo[0].Name), "Tip 6 mm (worn)");

  uiDriver.OnModal([&](HWND info) {
    EXPECT_TRUE(IsWindowEnabled(ui::Find(info, kInfoRenishaw))) << "serial 0: the identity is the user's";
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoSerial)), "0");
    ui::Click(ui::Find(info, IDCANCEL));
  });
  EXPECT_EQ(control->EditProbe(ProbeId(kProbeHard, 0), VARIANT_FALSE), E_FAIL);

  // A non-zero serial that is not in the database opens the dialog for a new probe with type and
  // serial already filled in and the type locked, unlike serial 0 above.
  uiDriver.OnModal([&](HWND info) {
    EXPECT_EQ(ui::TextOf(ui::Find(info, kInfoSerial)), "321");
    EXPECT_FALSE(IsWindowEnabled(ui::Find(info, kInfoRenishaw)));
    EXPECT_EQ(IsDlgButtonChecked(info, kInfoRenishaw), static_cast<UINT>(BST_CHECKED));
    Retype(info, kInfoName, "Touch 2 mm");
    Retype(info, kInfoDiameter, "2");
    ui::Click(ui::Find(info, IDOK));
  });
  EXPECT_EQ(control->EditProbe(ProbeId(kProbeRenishaw, 321), VARIANT_FALSE), S_OK) << "a new probe of that identity";
  const cXMLStorage<MArvoProbeSettings> held = DriverDatabase();
  // Two entries are the original and serial 321; the cancelled dialog for serial 0 added nothing.
  ASSERT_EQ(held.ProbeInfo.size(), 2u);
  EXPECT_EQ(held.ProbeInfo[1].SerialNo, 321u);
  EXPECT_EQ(held.ProbeInfo[1].TypeInfo, kProbeRenishaw);
}

TEST_F(ProbeControl, ActivateProbeFindsTheProbeByItsIdentity) {
  // The database is changed before the dialog loads it. Row 0 is the hard probe, row 1 the
  // floating one with serial 8, and -1 means none is active, so a wrong activation cannot go
  // unnoticed.
  ChangeDriverDatabase([](MArvoProbeSettings& database) {
    database.ProbeInfo.push_back(Probe(_T("Second"), kProbeFloating, 8));
    database.ActiveProbe = -1;
  });
  Show();
  Attach();
  EXPECT_EQ(control->ActivateProbe(0), E_FAIL);
  // An identity is type and serial together, so a matching serial alone is not enough.
  EXPECT_EQ(control->ActivateProbe(ProbeId(kProbeHard, 8)), E_FAIL) << "serial 8 is floating";
  EXPECT_EQ(DriverDatabase().ActiveProbe, -1);
  EXPECT_EQ(control->ActivateProbe(ProbeId(kProbeFloating, 8)), S_OK);
  EXPECT_EQ(DriverDatabase().ActiveProbe, 1);
  EXPECT_EQ(Invoke(8, {Long(ProbeId(kProbeHard, kMountedSerial))}), S_OK);
  EXPECT_EQ(DriverDatabase().ActiveProbe, 0);
}

TEST_F(ProbeControl, TheRegisteredMessagesAnswerOneOrZero) {
  Show();
  Attach();
  // RegisterWindowMessageW returns the same number for the same string throughout a session, so
  // these strings must match the dialog's exactly to reach its handlers.
  const UINT activate = RegisterWindowMessageW(u"UM_ACTIVATE_PROBE__ProbeSettingsDlg");
  const UINT calibrate = RegisterWindowMessageW(u"UM_CALIBRATE_PROBE__ProbeSettingsDlg");
  const UINT edit = RegisterWindowMessageW(u"UM_EDIT_PROBE__ProbeSettingsDlg");
  // The cast to DWORD comes first so that an identity with its top bit set is not sign-extended
  // when widened to a 64-bit WPARAM.
  const WPARAM mounted = static_cast<DWORD>(ProbeId(kProbeHard, kMountedSerial));
  EXPECT_EQ(SendMessageW(dialog, activate, mounted, 0), 1);
  EXPECT_EQ(SendMessageW(dialog, activate, 0, 0), 0);
  EXPECT_EQ(SendMessageW(dialog, calibrate, static_cast<DWORD>(ProbeId(kProbeHard, 5)), 0), 0);
  EXPECT_EQ(SendMessageW(dialog, edit, static_cast<DWORD>(ProbeId(kProbeHard, 5)), 0), 0);

  // Only the control, on the dialog's own thread, sends them: a send from another thread is refused.
  ChangeDriverDatabase([](MArvoProbeSettings& database) { database.ActiveProbe = -1; });
  std::atomic<bool> answered{false};
  // Starts at -1, which is neither answer, so the 0 checked below must have come from the dialog.
  LRESULT answer = -1;
  std::thread sender([&] {
    answer = SendMessageW(dialog, activate, mounted, 0);
    answered = true;
  });
  // A message sent from another thread is handled only when the window's own thread processes
  // messages. Joining the sender straight away would block both threads, so this one pumps until
  // the answer is in.
  EXPECT_TRUE(ui::PumpUntil([&] { return answered.load(); }));
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(DriverDatabase().ActiveProbe, -1);
}

}  // namespace
