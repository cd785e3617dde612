/*
 * Exposes one settings dialog to a COM host and forwards the host's calls to it. FinalConstruct
 * makes the dialog object, CreateControl gives it a window, and FinalRelease deletes it.
 * SetControlSize and the three probe commands need that window and return E_FAIL without it. A
 * probe command looks up the packed type and serial number in the dialog's database, then sends a
 * registered message whose answer becomes the HRESULT. The calls that reach the dialog switch the
 * MFC module state first, so that resources and window maps are this library's.
 */
#include "localisers/QuorinArvoProbeSettings/coarvoprobesettingsui.h"

#include <new>

#include "framework/controls/mdriverregistration.h"
#include "framework/core/mexception.h"
#include "localisers/QuorinArvoProbeSettings/quorinarvoprobesettingsapp.h"
#include "platform/com/registrar.h"
#include "platform/ui/olectl/registration.h"

namespace {

// {5D204B84-9412-461F-B728-044DB8A7C94A}
constexpr GUID kAppId = {0x5D204B84, 0x9412, 0x461F, {0xB7, 0x28, 0x04, 0x4D, 0xB8, 0xA7, 0xC9, 0x4A}};

// Registering and unregistering both read this one table, so they name the same ProgIDs, AppID and
// type library.
const platform::ClassRegistration kRegistration{&CLSID_CoArvoProbeSettingsUI,
                                                kArvoProbeSettingsUIProgId,
                                                kArvoProbeSettingsUIIndependentProgId,
                                                u"CoArvoProbeSettingsUI Class",
                                                u"Single",
                                                &kAppId,
                                                &LIBID_QuorinArvoProbeSettingsLib,
                                                false};

constexpr char16_t kLibraryName[] = u"QuorinArvoProbeSettingsLib";

}  // namespace

// Registering stops at the first step that fails. Unregistering runs all three steps whatever
// fails and then returns the first failure. A type library failure is reported as
// SELFREG_E_TYPELIB in both directions.
HRESULT CoArvoProbeSettingsUI::UpdateRegistry(BOOL bRegister) {
  CAtlModule& module = platform::ThisModule();
  if (bRegister) {
    HRESULT hr = UpdateDriverAppIdRegistry(kAppId, u"QuorinArvoProbeSettings", u"QuorinArvoProbeSettings.DLL", TRUE);
    if (SUCCEEDED(hr)) hr = platform::UpdateClassRegistration(module, kRegistration, TRUE);
    if (SUCCEEDED(hr) && FAILED(platform::olectl::RegisterTypeLibrary(LIBID_QuorinArvoProbeSettingsLib, 1, 0,
                                                                      kLibraryName, module.ModulePath().c_str()))) {
      hr = SELFREG_E_TYPELIB;
    }
    return hr;
  }
  HRESULT hr = UpdateDriverAppIdRegistry(kAppId, u"QuorinArvoProbeSettings", u"QuorinArvoProbeSettings.DLL", FALSE);
  // Kept apart from hr so that the class entries are removed even after the AppID step failed,
  // while that earlier failure stays the result.
  const HRESULT classes = platform::UpdateClassRegistration(module, kRegistration, FALSE);
  if (SUCCEEDED(hr)) hr = classes;
  // The unregistration stands left of the && so that it runs even when hr already holds a failure.
  if (FAILED(platform::olectl::UnregisterTypeLibrary(LIBID_QuorinArvoProbeSettingsLib, 1, 0)) && SUCCEEDED(hr)) {
    hr = SELFREG_E_TYPELIB;
  }
  return hr;
}

HRESULT CoArvoProbeSettingsUI::FinalConstruct() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // With nothrow a failed allocation gives null, which becomes an HRESULT, instead of an exception
  // leaving a COM method. No window exists yet.
  m_dialog = new (std::nothrow) ProbeSettingsDlg;
  return m_dialog ? S_OK : E_OUTOFMEMORY;
}

void CoArvoProbeSettingsUI::FinalRelease() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The dialog's destructor also destroys its window, so the module state set above must still be
  // in force.
  delete m_dialog;
  m_dialog = nullptr;
}

// Answers S_OK even when no satellite could be loaded. Windows that already exist are not rebuilt,
// so a host that wants the dialog itself in the new language calls this before CreateControl.
HRESULT CoArvoProbeSettingsUI::LoadLocale(BSTR localeName) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!localeName) return S_OK;
  MLocalisationHelper& localisation = QuorinArvoProbeSettingsApp().m_localisation;
  try {
    localisation.LoadSatelliteResources(MString::FromBSTR(localeName));
  } catch (const MException&) {
    // The texts stay those of the resources in force.
  }
  // Runs after a failed load too: whatever satellite the helper then holds is put in force, and
  // with none the current resource handle stays.
  if (HMODULE satellite = localisation.GetSatelliteModule()) AfxSetResourceHandle(satellite);
  return S_OK;
}

HRESULT CoArvoProbeSettingsUI::CreateControl(LONG parentHwnd) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!m_dialog) return E_FAIL;
  // The cast through ULONG fills the upper half of a 64-bit handle with zeros: 0x80001234 becomes
  // 0x0000000080001234, where a direct widening of the signed LONG would give 0xFFFFFFFF80001234.
  HWND parent = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<ULONG>(parentHwnd)));
  return m_dialog->Create(CWnd::FromHandle(parent)) ? S_OK : E_FAIL;
}

HRESULT CoArvoProbeSettingsUI::AttachProbeManager(IUnknown* pManager, BSTR* error) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!m_dialog) return E_FAIL;
  // The dialog refuses a second manager while one is attached, so a host that changes managers
  // calls DetachProbeManager first.
  return m_dialog->AttachProbeManager(pManager, error);
}

HRESULT CoArvoProbeSettingsUI::DetachProbeManager(BSTR* error) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!m_dialog) return E_FAIL;
  return m_dialog->DetachProbeManager(error);
}

HRESULT CoArvoProbeSettingsUI::SetControlSize(LONG cx, LONG cy) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow()) return E_FAIL;
  // SWP_NOMOVE makes the two zeros meaningless: only the size changes, and the position stays as
  // it is.
  return ::SetWindowPos(m_dialog->m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER) ? S_OK : E_FAIL;
}

// The low word is the serial number and the high word the type: 0x00020005 asks for serial number
// 5 of type 2. A negative result means no such probe. The dialog is used unchecked, so callers
// test HasWindow first.
LONG CoArvoProbeSettingsUI::Find(LONG probeTypeAndID) const {
  const DWORD id = static_cast<DWORD>(probeTypeAndID);
  return m_dialog->FindProbeIndex(LOWORD(id), HIWORD(id));
}

// On the window's own thread SendMessage calls the handler directly and returns when it has ended,
// modal dialogs included. The handlers answer 0 for a cancelled flow as well as for a failed one,
// so both give E_FAIL.
HRESULT CoArvoProbeSettingsUI::Send(UINT message, LONG probeTypeAndID) {
  const WPARAM id = static_cast<DWORD>(probeTypeAndID);
  return ::SendMessage(m_dialog->m_hWnd, message, id, 0) == 1 ? S_OK : E_FAIL;
}

HRESULT CoArvoProbeSettingsUI::EditProbe(LONG probeTypeAndID, VARIANT_BOOL bExistingOnly) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow()) return E_FAIL;
  // A known probe is edited whatever bExistingOnly says; the flag only decides whether an unknown
  // one may be created.
  if (Find(probeTypeAndID) >= 0) return Send(UM_EDIT_PROBE, probeTypeAndID);
  if (bExistingOnly) return E_FAIL;
  return Send(UM_NEW_PROBE, probeTypeAndID);
}

HRESULT CoArvoProbeSettingsUI::CalibrateProbe(LONG probeTypeAndID) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow() || Find(probeTypeAndID) < 0) return E_FAIL;
  return Send(UM_CALIBRATE_PROBE, probeTypeAndID);
}

// Unlike the dialog's button and its double click, this path does not look at autodetection, so a
// host can activate a probe while that is on.
HRESULT CoArvoProbeSettingsUI::ActivateProbe(LONG probeTypeAndID) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!HasWindow() || Find(probeTypeAndID) < 0) return E_FAIL;
  return Send(UM_ACTIVATE_PROBE, probeTypeAndID);
}
