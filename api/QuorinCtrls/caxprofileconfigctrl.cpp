/*
 * Wraps the configuration panel as an ActiveX control. The constructor loads the texts for the
 * API's locale and turns the panel's validation reports into a COM event; creating the control's
 * window then creates the panel inside it, and size messages keep the panel filling that window.
 * The dispatch methods check and convert their COM arguments and pass the work to the panel, which
 * holds the pages and their state.
 */
#include "api/QuorinCtrls/caxprofileconfigctrl.h"

#include <string>

#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "framework/controls/moduletext.h"
#include "framework/controls/mquorinapierrorhelper.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/dialog.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/olectl/registration.h"
#include "platform/ui/window.h"

namespace {

constexpr UINT kUserTypeNameId = 3;
constexpr UINT kToolboxBitmapId = 3;
constexpr UINT kPageLoadError = 84;

// The satellite the control loads for the API's locale; it stays the module's resources.
MLocalisationHelper& ControlLocalisation() {
  // Made at first use and shared by all control instances until the process ends, so the loaded
  // resources outlast the control that asked for them.
  static MLocalisationHelper helper;
  return helper;
}

// The module's texts in the API's locale, when the API has been initialised.
void LoadApiLocale() {
  // Each failed step simply returns: without an initialised API the control is still constructed
  // and shows the texts already in use.
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kQuorinCtrlsInitialiserProgId, &clsid))) return;
  CComPtr<IQuorinCtrlsInitialiser> initialiser;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinCtrlsInitialiser,
                              reinterpret_cast<void**>(&initialiser.p)))) {
    return;
  }
  CComPtr<IQuorinApi> api;
  if (FAILED(initialiser->GetQuorinApi(&api)) || !api) return;
  try {
    ControlLocalisation().LoadSatelliteResources(MLocalisationHelperApi::GetLocaleFromAPI(api));
  } catch (const MException&) {
    // The control works with the resources already in use.
  }
}

}  // namespace

FLOW_CLASS(CAXProfileConfigCtrl);

HRESULT CAXProfileConfigCtrl::UpdateRegistry(BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  // The path and the name stay in named locals because the registration record takes raw pointers
  // into them.
  const CString userTypeName = LoadModuleText(kUserTypeNameId);
  const platform::olectl::ControlClass control{
      CLSID_ProfileConfigCtrl, kProfileConfigCtrlProgId, userTypeName.GetString(), path.c_str(),
      0x20191, kToolboxBitmapId, LIBID_QuorinCtrlsLib, 1, 0};
  return bRegister ? platform::olectl::RegisterControlClass(control)
                   : platform::olectl::UnregisterControlClass(control);
}

CAXProfileConfigCtrl::CAXProfileConfigCtrl() {
  FLOW_METHOD(CAXProfileConfigCtrl, "CAXProfileConfigCtrl");
  LoadApiLocale();
  // The handler captures this; the panel that keeps it is a member, so it does not outlive the
  // control.
  m_panel.SetFullValidationHandler([this](bool valid) {
    VARIANT fullyValid;
    VariantInit(&fullyValid);
    fullyValid.vt = VT_BOOL;
    fullyValid.boolVal = valid ? VARIANT_TRUE : VARIANT_FALSE;
    FireDispatch(DISPID_ProfileConfigCtrlEvents_NotifyFullValidationStatus, {fullyValid});
  });
  FLOW_CONSTRUCTED();
}

CAXProfileConfigCtrl::~CAXProfileConfigCtrl() {
  // The window and the panel go while this object still handles their messages.
  InPlaceDeactivate();
}

HRESULT CAXProfileConfigCtrl::AddItem(LONG itemType, LONG captionID, IUnknown* settingsObjectMap,
                                      BSTR controlProgId, LONG iconID) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // A null pointer and an object without the interface both end as an empty map, and both are
  // refused before the panel is touched.
  CComQIPtr<IProfileSettingsObjectMap> map(settingsObjectMap);
  if (!map) return E_INVALIDARG;
  const MString progId = MString::FromBSTR(controlProgId);
  try {
    m_panel.AddItem(static_cast<ProfileConfigControlItemType>(itemType), captionID, map, progId,
                    iconID);
  } catch (const MException& chain) {
    // The exception ends here as a message naming the page's ProgID and the error, and the host
    // sees only E_FAIL, as no C++ exception may cross a COM call.
    MString text;
    text.Format(LoadModuleText(kPageLoadError).GetString(), static_cast<const TCHAR*>(progId),
                static_cast<const TCHAR*>(FormatControlsError(chain)));
    MessageBox(GetSafeHwnd(), text, AfxGetAppName(), MB_OK | MB_ICONERROR);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAXProfileConfigCtrl::GetFullValidationStatus(VARIANT_BOOL* valid) {
  if (!valid) return E_INVALIDARG;
  *valid = m_panel.CheckFullValidationStatus() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CAXProfileConfigCtrl::SetQuorinApi(IUnknown* api) {
  CComQIPtr<IQuorinApi> quorinApi(api);
  // A null api is passed on as null and succeeds. An object that lacks the interface also leaves
  // the panel with null, but the caller gets E_NOINTERFACE.
  m_panel.SetQuorinApi(quorinApi);
  return api && !quorinApi ? E_NOINTERFACE : S_OK;
}

HRESULT CAXProfileConfigCtrl::SelectFolder(LONG folder) {
  m_panel.SelectFolder(folder);
  return S_OK;
}

HRESULT CAXProfileConfigCtrl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The caller owns the array and frees it with CoTaskMemFree.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_ProfileConfigCtrlPropPage;
  return S_OK;
}

LRESULT CAXProfileConfigCtrl::OnCreate() {
  if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
  const HWND hwnd = GetSafeHwnd();
  // WS_EX_CONTROLPARENT lets keyboard navigation in the host's dialog go into the panel's child
  // controls.
  SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // Returning -1 from WM_CREATE makes the window's creation fail, so the control has no window
  // without its panel.
  return m_panel.Create(CProfileConfigCtrl::IDD, CWnd::FromHandle(hwnd)) ? 0 : -1;
}

LRESULT CAXProfileConfigCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return OnCreate();
  const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
  // A size message can arrive before the panel has a window, hence the check. The low word is the
  // width and the high word the height: 0x00C80140 gives 320 by 200.
  if (message == WM_SIZE && m_panel.m_hWnd) {
    m_panel.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  return result;
}
