/*
 * Creates a page's control in m_site and forwards the IQuorinConfigCtrl members to it as
 * late-bound method calls. Create must succeed before the other members are of use. The calls pass
 * through Call, which turns a dispatch exception into the HRESULT it carries. Events take a
 * separate path: AttachEventSink connects a sink and keeps its cookie for DetachEventSink.
 */
#include "api/QuorinCtrls/cdquorinconfigctrl.h"

#include "api/QuorinCtrls/componentserver.h"
#include "api/QuorinCtrls/quorinctrlslog.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/window.h"

namespace {

// Borrows value without AddRef, and Call does not clear its arguments, so the caller's reference
// must last through the call.
VARIANT UnknownArgument(IUnknown* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = value;
  return v;
}

}  // namespace

HRESULT CDQuorinConfigCtrl::Create(const MString& progId, HWND parent, const RECT& rect) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  MString reason;
  // The check comes before m_site.Create because creation is what runs the server's code.
  if (!IsComponentServerProtected(clsid, &reason)) {
    ControlsLog(MLogError, _T("CDQuorinConfigCtrl::Create"),
                MString(_T("The configuration control ")) + progId + _T(" is refused: ") + reason);
    return E_ACCESSDENIED;
  }
  hr = m_site.Create(clsid, parent, rect, kControlId);
  // The page stays hidden until the dialog selects it.
  if (SUCCEEDED(hr) && m_site.GetControlHwnd()) ShowWindow(m_site.GetControlHwnd(), SW_HIDE);
  return hr;
}

HRESULT CDQuorinConfigCtrl::Call(DISPID dispid, std::initializer_list<VARIANT> args) {
  try {
    m_site.InvokeHelper(dispid, DISPATCH_METHOD, nullptr, args);
  } catch (const COleDispatchException& failure) {
    return failure.m_scError;
  }
  return S_OK;
}

HRESULT CDQuorinConfigCtrl::SetSettingsObjectMap(IUnknown* settings) {
  return Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {UnknownArgument(settings)});
}

HRESULT CDQuorinConfigCtrl::OnSelected() { return Call(DISPID_QuorinConfigCtrl_OnSelected, {}); }

HRESULT CDQuorinConfigCtrl::OnDeselected() { return Call(DISPID_QuorinConfigCtrl_OnDeselected, {}); }

HRESULT CDQuorinConfigCtrl::GetValidationStatus(VARIANT_BOOL* valid, BSTR* validationHint) {
  // Both arguments go by reference, so the control writes straight into the caller's variables; a
  // returned hint is the caller's to free.
  VARIANT validArg, hintArg;
  VariantInit(&validArg);
  VariantInit(&hintArg);
  validArg.vt = VT_BYREF | VT_BOOL;
  validArg.pboolVal = valid;
  hintArg.vt = VT_BYREF | VT_BSTR;
  hintArg.pbstrVal = validationHint;
  return Call(DISPID_QuorinConfigCtrl_GetValidationStatus, {validArg, hintArg});
}

HRESULT CDQuorinConfigCtrl::SetQuorinApi(IUnknown* api) {
  return Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {UnknownArgument(api)});
}

bool CDQuorinConfigCtrl::AttachEventSink(IDispatch* sink) {
  return SUCCEEDED(m_site.Advise(IID_DQuorinConfigCtrlEvents, sink, &m_cookie));
}

// The connection is found by the stored cookie, not by the sink passed in, so one sink at a time
// can be attached.
bool CDQuorinConfigCtrl::DetachEventSink(IDispatch*) {
  const bool detached = SUCCEEDED(m_site.Unadvise(IID_DQuorinConfigCtrlEvents, m_cookie));
  m_cookie = 0;
  return detached;
}

void CDQuorinConfigCtrl::SetSize(int width, int height) {
  const HWND window = m_site.GetControlHwnd();
  if (!window) return;
  RECT place{};
  GetWindowRect(window, &place);
  // GetWindowRect gives screen coordinates, while a child is placed in its parent's. Both corners
  // are mapped, and only the size changes: a page at (210, 20) set to 380 by 300 ends at (590,
  // 320).
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
  m_site.Resize({place.left, place.top, place.left + width, place.top + height});
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
