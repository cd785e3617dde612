/*
 * Drives the embedded probe-settings control through late-bound dispatch calls. The constructor
 * tries to create it, Create gives it a window or falls back to the static page, and SetQuorinApi
 * attaches it to a calibration handle made by NewHandle. All requests go through Call, which
 * answers E_FAIL when there is no control, so callers need no check of their own. Selection must
 * precede SetQuorinApi for an attachment to happen.
 */
#include "localisers/QuorinArvoServerCtrls/carvoprobesettingshost.h"

#include <algorithm>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/window.h"

namespace {

VARIANT LongArgument(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Borrowed: the caller keeps the object or text alive over the call.
VARIANT UnknownArgument(IUnknown* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  return v;
}

VARIANT TextArgument(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// The callee stores a new BSTR through this pointer, so the caller's text must start empty; the
// caller frees the result.
VARIANT TextOut(BSTR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = text;
  return v;
}

}  // namespace

BOOL CNoProbeControlDlg::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  RECT page{}, text{};
  HWND child = ::GetDlgItem(m_hWnd, kTextId);
  if (child && ::GetWindowRect(m_hWnd, &page) && ::GetWindowRect(child, &text)) {
    const double width = page.right - page.left, height = page.bottom - page.top;
    if (width > 0 && height > 0) {
      // Edges are stored as fractions of the page: in a page 200 wide, a text from 50 to 150 gives
      // 0.25 and 0.75. Both rectangles are in screen coordinates, so the page's position cancels
      // out.
      SetResize(kTextId, CXTPResizeRect{(text.left - page.left) / width,
                                        (text.top - page.top) / height,
                                        (text.right - page.left) / width,
                                        (text.bottom - page.top) / height});
    }
  }
  return TRUE;
}

CArvoProbeSettingsHost::CArvoProbeSettingsHost() {
  CLSID clsid{};
  // A failure here is not reported; m_control stays null and Create later shows the fallback page.
  if (SUCCEEDED(CLSIDFromProgID(kArvoProbeSettingsUiProgId, &clsid))) {
    CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                     reinterpret_cast<void**>(&m_control.p));
  }
}

CArvoProbeSettingsHost::~CArvoProbeSettingsHost() {
  // The handle is let go before the API that made it, and the embedded control last.
  m_handle.Release();
  m_api.Release();
  if (m_fallback.m_hWnd) m_fallback.DestroyWindow();
  m_control.Release();
}

bool CArvoProbeSettingsHost::Create(CWnd* control, const MString& locale) {
  if (!locale.IsEmpty()) {
    CComBSTR name(static_cast<const TCHAR*>(locale));
    // The result is ignored, so a locale that fails to load does not prevent the window.
    Call(kProbeUiLoadLocale, {TextArgument(name)});
  }
  const HWND window = control->GetSafeHwnd();
  // The argument travels as a 32-bit VT_I4; window handles have only 32 significant bits on 64-bit
  // Windows too, so the cast loses nothing.
  const LONG parent = static_cast<LONG>(reinterpret_cast<ULONG_PTR>(window));
  if (m_control && SUCCEEDED(Call(kProbeUiCreateControl, {LongArgument(parent)}))) return true;
  m_fallback.Create(CNoProbeControlDlg::IDD, control);
  return true;
}

void CArvoProbeSettingsHost::Resize(int cx, int cy) {
  Call(kProbeUiSetControlSize, {LongArgument(cx), LongArgument(cy)});
  if (m_fallback.m_hWnd) {
    m_fallback.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
}

HRESULT CArvoProbeSettingsHost::SetQuorinApi(IUnknown* api) {
  // An API already held is not queried again. If the query fails, held is empty and m_api is
  // cleared, which makes NewHandle return nothing.
  if (api != static_cast<IUnknown*>(m_api)) {
    CComPtr<IQuorinApi> held;
    api->QueryInterface(IID_IQuorinApi, reinterpret_cast<void**>(&held.p));
    m_api = held;
  }
  // OnSelected only sets the flag, so an API handed over before selection is attached at the next
  // SetQuorinApi call.
  if (!m_selected) return S_OK;
  m_handle.Release();
  m_handle = NewHandle();
  if (!m_handle) return S_OK;
  CComBSTR detachError;
  // Detaching comes first so that the new manager replaces the old one; its result is ignored,
  // since on the first pass nothing is attached yet.
  Call(kProbeUiDetachProbeManager, {TextOut(&detachError)});
  CComBSTR attachError;
  return Call(kProbeUiAttachProbeManager, {UnknownArgument(m_handle), TextOut(&attachError)});
}

// Empty when there is no API, no connection, no internal interface or no handle made; the caller
// does not learn which.
CComPtr<IUnknown> CArvoProbeSettingsHost::NewHandle() const {
  CComPtr<IUnknown> handle;
  if (!m_api) return handle;
  ConnectionState state = ConnectionStateDisconnected;
  CComPtr<IQuorinApiError> error;
  if (FAILED(m_api->GetConnectionState(&state, &error)) || state == ConnectionStateDisconnected) {
    return handle;
  }
  CComQIPtr<IQuorinApiInternal> internal(m_api);
  if (!internal) return handle;
  error.Release();
  CComPtr<IUnknown> made;
  if (SUCCEEDED(internal->CreateHandle(IID_ILocaliserCalibrationHandle, &made, &error))) {
    handle = made;
  }
  return handle;
}

HRESULT CArvoProbeSettingsHost::Call(DISPID dispid, std::initializer_list<VARIANT> args) {
  if (!m_control) return E_FAIL;
  std::vector<VARIANT> reversed(args.begin(), args.end());
  // IDispatch expects arguments last to first: a size of 800 by 600 is passed as {600, 800}.
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT argumentError = 0;
  // The extra reference keeps the control alive if the call re-enters and m_control is released
  // meanwhile.
  const CComPtr<IDispatch> control = m_control;
  const HRESULT hr = control->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                     &params, &result, &exception, &argumentError);
  VariantClear(&result);
  // The caller owns the strings of EXCEPINFO; those not filled in are null, which SysFreeString
  // accepts.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // DISP_E_EXCEPTION only says that the method raised an error; scode carries the actual one.
  return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}
