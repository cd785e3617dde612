/*
 * Drives the probe-settings control through late-bound calls. Opening the window creates the
 * control, attaches the probe manager and posts a message that starts the pending actions once the
 * dialog is set up. An empty m_control means that the control does not run, and the other steps
 * then do nothing. Closing detaches the probe manager before the control is released.
 */
#include "localisers/QuorinArvoServer/cprobesettingsctrl.h"

#include <algorithm>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/paint.h"

namespace {

constexpr const char16_t* kControlProgId = u"ArvoProbeUI.Config.1";
constexpr UINT kIconId = 233;

// Methods are invoked by these numbers with no lookup by name, so they must equal the control's
// own dispatch ids.
enum : DISPID {
  kLoadLocale = 1,
  kCreateControl = 2,
  kAttachProbeManager = 3,
  kDetachProbeManager = 4,
  kSetControlSize = 5,
  kEditProbe = 6,
  kCalibrateProbe = 7,
  kActivateProbe = 8,
};

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // VARIANT_TRUE is -1, so a plain 1 would not do.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// Borrowed: the caller keeps the object or string alive over the call.
VARIANT Unknown(IUnknown* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  return v;
}

VARIANT Text(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// The called method writes its string through this pointer; the caller's CComBSTR then owns and
// frees it.
VARIANT OutText(BSTR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = text;
  return v;
}

}  // namespace

CProbeSettingsCtrl::~CProbeSettingsCtrl() {
  m_control.Release();
  if (m_icon) DestroyIcon(m_icon);
}

LRESULT CProbeSettingsCtrl::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CreateProbeControl();
  m_icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconId));
  ::SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  CenterWindow(::GetParent(m_hWnd));
  ::PostMessage(m_hWnd, kPendingActions, 0, 0);
  return TRUE;
}

void CProbeSettingsCtrl::CreateProbeControl() {
  CLSID clsid{};
  CComPtr<IDispatch> control;
  // On failure m_control stays empty and the fallback text stays visible.
  if (FAILED(CLSIDFromProgID(kControlProgId, &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&control)))) {
    return;
  }
  // Stored before the first Call, which works through m_control.
  m_control = control;
  Call(kLoadLocale, {Text(m_localeName)});
  CComBSTR error;
  // The probe manager is attached only if the control's window was created. The result of loading
  // the locale is not part of the test.
  const bool running =
      SUCCEEDED(Call(kCreateControl, {Long(static_cast<LONG>(reinterpret_cast<ULONG_PTR>(m_hWnd)))})) &&
      SUCCEEDED(Call(kAttachProbeManager, {Unknown(m_probeManager), OutText(&error)}));
  if (!running) {
    m_control.Release();
    return;
  }
  SizeControl();
  ::ShowWindow(::GetDlgItem(m_hWnd, kFallbackText), SW_HIDE);
}

void CProbeSettingsCtrl::SizeControl() {
  RECT area{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, kControlArea), &area);
  // Width and height of the placeholder item in the dialog.
  Call(kSetControlSize, {Long(area.right - area.left), Long(area.bottom - area.top)});
}

LRESULT CProbeSettingsCtrl::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
  // WM_SIZE can arrive before the control exists or when it could not be created.
  if (m_control) SizeControl();
  return 0;
}

// Carries out the actions in a fixed order: edit, activate, calibrate. Each bit is cleared once
// its call succeeds; the first failure stops the chain and leaves the remaining bits set. With
// m_actions 15 it goes to 13, 12, 8 and finally 0.
LRESULT CProbeSettingsCtrl::OnPendingActions(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_control || m_actions == 0) return 0;
  const struct {
    DWORD action;
    DISPID method;
  } steps[] = {{kEdit, kEditProbe}, {kActivate, kActivateProbe}, {kCalibrate, kCalibrateProbe}};
  for (const auto& step : steps) {
    if (!(m_actions & step.action)) continue;
    const HRESULT hr = step.method == kEditProbe ? Call(step.method, {Long(ProbeValue()), Bool(false)})
                                                 : Call(step.method, {Long(ProbeValue())});
    if (FAILED(hr)) return 0;
    m_actions &= ~step.action;
  }
  // This bit only tells that no probe is active; no step belongs to it.
  m_actions &= ~kNoActiveProbe;
  return 0;
}

LRESULT CProbeSettingsCtrl::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  Close();
  return 0;
}

LRESULT CProbeSettingsCtrl::OnCloseButton(WORD, WORD, HWND, BOOL&) {
  Close();
  return 0;
}

void CProbeSettingsCtrl::Close() {
  if (m_control) {
    CComBSTR error;
    // The result is not looked at: the window closes even if detaching fails.
    Call(kDetachProbeManager, {OutText(&error)});
  }
  EndDialog(IDOK);
  m_control.Release();
}

HRESULT CProbeSettingsCtrl::Call(DISPID dispid, std::initializer_list<VARIANT> args) {
  if (!m_control) return E_POINTER;
  std::vector<VARIANT> reversed(args.begin(), args.end());
  // IDispatch takes its arguments last to first: {width, height} is passed as {height, width}. The
  // arguments are not cleared here, since the strings and objects in them belong to the caller.
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  // Keeps the control alive over a call that might close the window.
  CComPtr<IDispatch> control = m_control;
  const HRESULT hr = control->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  VariantClear(&result);
  return hr;
}
