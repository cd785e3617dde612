// The configuration control of a localiser driver's library: a thin ActiveX shell around one
// dialog page that fills its window, serving the configuration-control dispatch interface
// (dispids 1 to 5) by passing each call to its page. The diagnostics controls are always valid
// and never fire NotifyValidationStatus.
//
// Kind gives Page, kClsid, kProgId, kTypeNameId (string id of the type name), kLibId,
// Localisation() (the library's localisation helper) and Start() (the application object's
// start, run by the first control made; it must run once only), and may give
// kToolboxBitmapId (1 when it does not). Apartment threaded.
#pragma once

#include <string>

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/mcontrollocale.h"
#include "framework/controls/moduletext.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/bstr.h"
#include "platform/ui/olectl/olecontrol.h"
#include "platform/ui/mfc/afxwnd.h"
#include "platform/ui/olectl/registration.h"
#include "platform/ui/window.h"

// Misc status of the driver controls: recompose on resize, can't link inside, inside out,
// activate when visible, set client site first.
inline constexpr DWORD kDriverControlMiscStatus = 0x20191;

template <class Kind>
constexpr int DriverControlToolboxBitmapId() {
  if constexpr (requires { Kind::kToolboxBitmapId; }) {
    return Kind::kToolboxBitmapId;
  } else {
    return 1;
  }
}

template <class Kind>
class CAXDriverConfigCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAXDriverConfigCtrl<Kind>, Kind::kClsid>,
      public COleControl,
      public IDispatchImpl<CAXDriverConfigCtrl<Kind>, DQuorinConfigCtrl>,
      public IConnectionPointContainerImpl<CAXDriverConfigCtrl<Kind>>,
      public IConnectionPointImpl<CAXDriverConfigCtrl<Kind>, &IID_DQuorinConfigCtrlEvents> {
 public:
  using Page = typename Kind::Page;

  BEGIN_COM_MAP(CAXDriverConfigCtrl)
    COM_INTERFACE_ENTRY(DQuorinConfigCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, DQuorinConfigCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXDriverConfigCtrl, DQuorinConfigCtrl)
    DISP_METHOD(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, u"SetSettingsObjectMap",
                SetSettingsObjectMap)
    DISP_METHOD(DISPID_QuorinConfigCtrl_OnSelected, u"OnSelected", OnSelected)
    DISP_METHOD(DISPID_QuorinConfigCtrl_OnDeselected, u"OnDeselected", OnDeselected)
    DISP_METHOD(DISPID_QuorinConfigCtrl_GetValidationStatus, u"GetValidationStatus",
                GetValidationStatus)
    DISP_METHOD(DISPID_QuorinConfigCtrl_SetQuorinApi, u"SetQuorinApi", SetQuorinApi)
    DISP_PROPGET(DISPID_CAPTION, u"Caption", get_Caption)
    DISP_PROPPUT(DISPID_CAPTION, u"Caption", put_Caption)
    DISP_PROPGET(DISPID_TEXT, u"Text", get_Text)
    DISP_PROPPUT(DISPID_TEXT, u"Text", put_Text)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAXDriverConfigCtrl)
    CONNECTION_POINT_ENTRY(IID_DQuorinConfigCtrlEvents)
  END_CONNECTION_POINT_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister) {
    const std::u16string path = platform::ThisModule().ModulePath();
    const CString typeName = LoadModuleText(Kind::kTypeNameId);
    const platform::olectl::ControlClass control{
        *Kind::kClsid, Kind::kProgId, typeName.GetString(), path.c_str(),
        kDriverControlMiscStatus, DriverControlToolboxBitmapId<Kind>(), *Kind::kLibId, 1, 0};
    return bRegister ? platform::olectl::RegisterControlClass(control)
                     : platform::olectl::UnregisterControlClass(control);
  }

  CAXDriverConfigCtrl() {
    Kind::Start();
    MControlLocale::LoadFromControlsInitialiser();
  }
  ~CAXDriverConfigCtrl() override { InPlaceDeactivate(); }

  HRESULT SetSettingsObjectMap(IUnknown* map) {
    CComQIPtr<IProfileSettingsObjectMap> settingsMap(map);
    if (!settingsMap) return E_INVALIDARG;
    return m_page.SetSettingsObjectMap(settingsMap);
  }
  HRESULT OnSelected() { return m_page.OnSelected(); }
  HRESULT OnDeselected() { return m_page.OnDeselected(); }
  HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* hint) {
    if (!valid || !hint) return E_INVALIDARG;
    *valid = VARIANT_TRUE;
    *hint = nullptr;
    return S_OK;
  }
  HRESULT SetQuorinApi(IUnknown* api) {
    MControlLocale::LoadFromApi(Kind::Localisation(), api);
    return m_page.SetQuorinApi(api);
  }

  DWORD MiscStatus() const override { return kDriverControlMiscStatus; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) return OnCreate();
    const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE && m_page.m_hWnd) {
      m_page.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                          SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    return result;
  }

  Page& GetPage() { return m_page; }

 private:
  LRESULT OnCreate() {
    if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
    HWND hwnd = GetSafeHwnd();
    SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    return m_page.Create(m_page.GetTemplateId(), CWnd::FromHandle(hwnd)) ? 0 : -1;
  }

  Page m_page;
};
