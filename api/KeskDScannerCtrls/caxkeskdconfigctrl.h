// The line-scanner configuration controls: thin ActiveX shells, each around one dialog page
// that fills its window. Every control serves the configuration-control dispatch interface
// (dispids 1 to 5), passes each call to its page and fires the page's validity changes as
// NotifyValidationStatus. Only the measurement control names a property page.
//
// Apartment threaded: every call arrives on the thread that created the control.
#pragma once

#include "api/KeskDScannerCtrls/keskdconfigpages.h"
#include "api/KeskDScannerCtrls/keskdscannerctrlsapp.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/mcontrollocale.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/bstr.h"
#include "platform/ui/olectl/olecontrol.h"

// What tells the four controls apart.
struct KeskDMeasSettingsCtrlKind {
  using Page = CMeasSettingsDlg;
  // A pointer, not a CLSID value, because it is passed on as a template argument of CComCoClass;
  // UpdateRegistry dereferences it.
  static constexpr const CLSID* kClsid = &CLSID_KeskDScannerMeasSettingsCtrl;
  static constexpr const char16_t* kProgId = kKeskDMeasSettingsCtrlProgId;
  // Id of the text that LoadModuleText fetches at registration as the control's user type name.
  static constexpr UINT kTypeNameId = 1;
  static constexpr bool kHasPropertyPage = true;
  static constexpr bool kDrawsWithoutWindow = true;
};
struct KeskDRoiSettingsCtrlKind {
  using Page = CRoiSettingsDlg;
  static constexpr const CLSID* kClsid = &CLSID_KeskDScannerRoiSettingsCtrl;
  static constexpr const char16_t* kProgId = kKeskDRoiSettingsCtrlProgId;
  static constexpr UINT kTypeNameId = 13;
  static constexpr bool kHasPropertyPage = false;
  static constexpr bool kDrawsWithoutWindow = false;
};
struct KeskDG2RoiSettingsCtrlKind {
  using Page = CRoiSettingsG2Dlg;
  static constexpr const CLSID* kClsid = &CLSID_KeskDG2ScannerRoiSettingsCtrl;
  static constexpr const char16_t* kProgId = kKeskDG2RoiSettingsCtrlProgId;
  static constexpr UINT kTypeNameId = 37;
  static constexpr bool kHasPropertyPage = false;
  static constexpr bool kDrawsWithoutWindow = false;
};
struct KeskDDiagnosticsCtrlKind {
  using Page = CDiagnosticsDlg;
  static constexpr const CLSID* kClsid = &CLSID_KeskDScannerDiagnosticsCtrl;
  static constexpr const char16_t* kProgId = kKeskDDiagnosticsCtrlProgId;
  static constexpr UINT kTypeNameId = 30;
  static constexpr bool kHasPropertyPage = false;
  static constexpr bool kDrawsWithoutWindow = true;
};

// Registers or removes a control class (upper-case ProgID, apartment threaded, misc status
// 0x20191, toolbox bitmap 1, the library's type library).
HRESULT UpdateKeskDControlRegistry(const CLSID& clsid, const char16_t* progId, UINT typeNameId,
                                   BOOL bRegister);
// The white rectangle with an ellipse inside that a control draws without a window.
void DrawKeskDControlPlaceholder(HDC dc, const RECT& bounds);

// Kind is read at compile time only, so the instantiations differ in page, identity and two flags.
// Calls from the container go down through the dispatch map to m_page; validity changes come back
// up through CKeskDPageOwner, whose FireNotifyValidationStatus turns them into an event for the
// connected sinks.
template <class Kind>
class CAXKeskDConfigCtrl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAXKeskDConfigCtrl<Kind>, Kind::kClsid>,
      public COleControl,
      public IDispatchImpl<CAXKeskDConfigCtrl<Kind>, DQuorinConfigCtrl>,
      public ISpecifyPropertyPages,
      public IConnectionPointContainerImpl<CAXKeskDConfigCtrl<Kind>>,
      public IConnectionPointImpl<CAXKeskDConfigCtrl<Kind>, &IID_DQuorinConfigCtrlEvents>,
      public CKeskDPageOwner {
 public:
  using Page = typename Kind::Page;

  // A query for IDispatch is answered with the DQuorinConfigCtrl base, so both ids lead to the
  // same dispatch map.
  BEGIN_COM_MAP(CAXKeskDConfigCtrl)
    COM_INTERFACE_ENTRY(DQuorinConfigCtrl)
    COM_INTERFACE_ENTRY2(IDispatch, DQuorinConfigCtrl)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAXKeskDConfigCtrl, DQuorinConfigCtrl)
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
  BEGIN_CONNECTION_POINT_MAP(CAXKeskDConfigCtrl)
    CONNECTION_POINT_ENTRY(IID_DQuorinConfigCtrlEvents)
  END_CONNECTION_POINT_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister) {
    return UpdateKeskDControlRegistry(*Kind::kClsid, Kind::kProgId, Kind::kTypeNameId, bRegister);
  }

  CAXKeskDConfigCtrl() {
    // Runs after m_page is constructed but before its dialog window exists, since that is created
    // only in OnCreate.
    MControlLocale::LoadFromControlsInitialiser();
    // The page needs its owner before it can report a validity change, so this is set ahead of any
    // call or window message.
    m_page.SetOwner(this);
  }
  ~CAXKeskDConfigCtrl() override {
    // The window and its page go while this object still handles their messages.
    InPlaceDeactivate();
  }

  // Defined below the class, because the diagnostics control replaces it with a specialisation.
  HRESULT SetSettingsObjectMap(IUnknown* map);
  HRESULT OnSelected() { return m_page.OnSelected(); }
  HRESULT OnDeselected() { return m_page.OnDeselected(); }
  HRESULT GetValidationStatus(VARIANT_BOOL* valid, BSTR* hint) {
    // Both outputs are required: with either one null, nothing is written and the page is not
    // asked.
    if (!valid || !hint) return E_INVALIDARG;
    // Stays empty unless the page fills it in. The caller receives its own BSTR copy and has to
    // free it.
    CString text;
    *valid = m_page.GetValidationStatus(&text) ? VARIANT_TRUE : VARIANT_FALSE;
    *hint = SysAllocString(text.GetString());
    return S_OK;
  }
  HRESULT SetQuorinApi(IUnknown* api) {
    // The locale comes first, so the page gets the new API object only once the language has been
    // loaded from it. On failure the page keeps whatever it had before.
    if (!MControlLocale::LoadFromApi(KeskDScannerCtrlsApp().GetLocalisationHelper(), api)) {
      return E_INVALIDARG;
    }
    CComQIPtr<IQuorinApi> quorinApi(api);
    m_page.SetQuorinApi(quorinApi);
    return S_OK;
  }

  // Called by the page through its owner pointer. The hint's BSTR belongs to this method and is
  // freed as soon as FireDispatch returns, so a sink that wants to keep the text must copy it.
  void FireNotifyValidationStatus(bool valid, const CString& hint) override {
    VARIANT args[2] = {};
    args[0].vt = VT_BOOL;
    args[0].boolVal = valid ? VARIANT_TRUE : VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(hint.GetString());
    this->FireDispatch(DISPID_QuorinConfigCtrlEvents_NotifyValidationStatus, {args[0], args[1]});
    SysFreeString(args[1].bstrVal);
  }

  HRESULT GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    *pages = {};
    // The structure was cleared above, so a control without a property page reports success with a
    // count of 0 and a null array.
    if (!Kind::kHasPropertyPage) return S_OK;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    // Set only after the allocation succeeded, so a failure leaves the count at 0. On success the
    // caller owns the array and releases it with CoTaskMemFree.
    pages->cElems = 1;
    pages->pElems[0] = CLSID_KeskDScannerMeasSettingsPropPage;
    return S_OK;
  }
  // The same value that UpdateKeskDControlRegistry writes to the registry; change both together,
  // or a container sees different flags before and after creating the control.
  DWORD MiscStatus() const override { return 0x20191; }
  void OnDraw(HDC dc, const RECT& bounds, const RECT&) override {
    // Once a window exists the page fills it, so nothing is drawn here. The two ROI kinds draw
    // nothing in either case.
    if (Kind::kDrawsWithoutWindow && !GetSafeHwnd()) DrawKeskDControlPlaceholder(dc, bounds);
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Returns early because OnCreate passes the message to the base class itself; falling through
    // would have the base handle creation twice.
    if (message == WM_CREATE) return OnCreate();
    const LRESULT result = COleControl::WindowProc(message, wParam, lParam);
    // A size message can arrive while the page has no window yet, hence the handle check. The
    // client size is packed in lParam: for 600 by 400 it is 0x01900258, giving a width of 0x258
    // and a height of 0x190.
    if (message == WM_SIZE && m_page.m_hWnd) {
      m_page.SetWindowPos(nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    return result;
  }

  // The reference is valid only as long as the control lives, since the page is a member.
  Page& GetPage() { return m_page; }

 private:
  LRESULT OnCreate() {
    // The base class goes first, and its -1 is passed on, which makes window creation fail before
    // any page is built.
    if (COleControl::WindowProc(WM_CREATE, 0, 0) == -1) return -1;
    HWND hwnd = GetSafeHwnd();
    // Lets dialog keyboard navigation, such as the Tab key, step into the page's child controls.
    // The OR keeps the extended styles already set.
    SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The page becomes a child of the control's window. If the dialog cannot be created, -1 gives
    // up the control's window too, so a control never stays open without its page.
    return m_page.Create(m_page.GetTemplateId(), CWnd::FromHandle(hwnd)) ? 0 : -1;
  }

  // Held by value, so the page object exists before its window does and can be handed a map or an
  // API object that early.
  Page m_page;
};

using CAXKeskDScannerMeasSettingsCtrl = CAXKeskDConfigCtrl<KeskDMeasSettingsCtrlKind>;
using CAXKeskDScannerRoiSettingsCtrl = CAXKeskDConfigCtrl<KeskDRoiSettingsCtrlKind>;
using CAXKeskDG2ScannerRoiSettingsCtrl = CAXKeskDConfigCtrl<KeskDG2RoiSettingsCtrlKind>;
using CAXKeskDScannerDiagnosticsCtrl = CAXKeskDConfigCtrl<KeskDDiagnosticsCtrlKind>;

// The diagnostics control takes any map, null included.
template <>
inline HRESULT CAXKeskDScannerDiagnosticsCtrl::SetSettingsObjectMap(IUnknown*) {
  // Success without touching the page: the map is dropped, not stored.
  return S_OK;
}

// The general version for the other three kinds. A null map, or an object that does not offer
// IProfileSettingsObjectMap, leaves settingsMap null and is refused before the page is touched, so
// an earlier map stays in use.
template <class Kind>
HRESULT CAXKeskDConfigCtrl<Kind>::SetSettingsObjectMap(IUnknown* map) {
  CComQIPtr<IProfileSettingsObjectMap> settingsMap(map);
  if (!settingsMap) return E_INVALIDARG;
  m_page.SetSettingsObjectMap(settingsMap);
  return S_OK;
}
