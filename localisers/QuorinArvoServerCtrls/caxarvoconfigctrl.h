// The configuration controls of the Arvo control library: a thin ActiveX shell serving the
// configuration-control dispatch interface (dispids 1 to 5) over a body that does the work.
// Null out pointers of GetValidationStatus and a null API give E_POINTER; the controls are
// always valid and never fire NotifyValidationStatus.
//
// Kind gives Body, kClsid, kProgId, kLibId, Start() (the application object's start, run once
// by the first control made) and Localisation() (the library's localisation helper). Body
// serves SetSettingsObjectMap(IUnknown*), OnSelected(), OnDeselected(), SetQuorinApi(IUnknown*)
// (never null), Create(CWnd* control, const MString& locale) (false fails the window) and
// Resize(cx, cy). Apartment threaded.
#pragma once

#include <string>

#include "api/interfaces/quorinctrls.h"
#include "framework/controls/caxdriverconfigctrl.h"
#include "framework/controls/mcontrollocale.h"
#include "framework/controls/moduletext.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/ui/mfc/afxwnd.h"
#include "platform/ui/olectl/olecontrol.h"
#include "platform/ui/olectl/registration.h"
#include "platform/ui/window.h"

// The type name both controls register with.
inline constexpr UINT kArvoControlTypeNameId = 1;

template <class Kind>
class CAXArvoConfigCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAXArvoConfigCtrl<Kind>, Kind::kClsid>,
      public COleControl,
      public IDispatchImpl<CAXArvoConfigCtrl<Kind>, DQuorinConfigCtrl>,
      public IConnectionPointContainerImpl<CAXArvoConfigCtrl<Kind>>,
      public IConnectionPointImpl<CAXArvoConfigCtrl<Kind>, &IID_DQuorinConfigCtrlEvents> {
 public:
  using Body = typename Kind::Body;

  BEGIN_COM_MAP(CAXArvoConfigCtrl)
    COM_INTERFACE_ENTRY(DQuorinConfigCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, DQuorinConfigCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXArvoConfigCtrl, DQuorinConfigCtrl)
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
  BEGIN_CONNECTION_POINT_MAP(CAXArvoConfigCtrl)
    CONNECTION_POINT_ENTRY(IID_DQuorinConfigCtrlEvents)
  END_CONNECTION_POINT_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister) {
    const std::u16string path = platform::ThisModule().ModulePath();
    const CString typeName = LoadModuleText(kArvoControlTypeNameId);
    const platform::olectl::ControlClass control{
        *Kind::kClsid, Kind::kProgId, typeName.GetString(), path.c_str(),
        kDriverControlMiscStatus, 1, *Kind::kLibId, 1, 0};
    return bRegister ? platform::olectl::RegisterControlClass(control)
                     : platform::olectl::UnregisterControlClass(control);
  }

  CAXArvoConfigCtrl() {
    Kind::Start();
    MControlLocale::LoadFromControlsInitialiser();
  }
  ~CAXArvoConfigCtrl() override { InPlaceDeactivate(); }

  HRESULT SetSettingsObjectMap(IUnknown* map) { return m_body.SetSettingsObjectMap(map); }
  HRESULT OnSelected() { return m_body.OnSelected(); }
  HRESULT OnDeselected() { return m_body.OnDeselected(); }
  HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* hint) {
    if (!valid || !hint) return E_POINTER;
    *valid = VARIANT_TRUE;
    *hint = nullptr;
    return S_OK;
  }
  HRESULT SetQuorinApi(IUnknown* api) {
    if (!api) return E_POINTER;
    MControlLocale::LoadFromApi(Kind::Localisation(), api);
    return m_body.SetQuorinApi(api);
  }

  DWORD MiscStatus() const override { return kDriverControlMiscStatus; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) return OnCreate();
    const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE) m_body.Resize(LOWORD(lParam), HIWORD(lParam));
    return result;
  }

  Body& GetBody() { return m_body; }

 private:
  LRESULT OnCreate() {
    if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
    HWND hwnd = GetSafeHwnd();
    SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    return m_body.Create(CWnd::FromHandle(hwnd), Kind::Localisation().GetLocaleName()) ? 0 : -1;
  }

  Body m_body;
};
