/*
 * Hosts an ActiveX control in a plain popup window and drives it by late binding, as a container
 * would. The constructor starts COM, registers the library and makes the window; Create then
 * places the control in it. Call, Get and Put all go through Invoke, which takes arguments in
 * their declared order. The free functions above them build those arguments.
 */
#include "framework/controls/testing/controlhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/oleaut/bstr.h"
#include "platform/resources/module.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace controls_test {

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
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT Double(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT Byte(BYTE value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI1;
  v.bVal = value;
  return v;
}

// Takes no reference, so the caller keeps value alive during the call and must not clear the
// VARIANT.
VARIANT Unknown(IUnknown* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = value;
  return v;
}

// Allocates the string, which Invoke does not free; it stays the caller's. Null gives a null BSTR.
VARIANT Text(const char16_t* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = value ? SysAllocString(value) : nullptr;
  return v;
}

// Holds only the address, so the variable must outlive the call that writes to it.
VARIANT ByRef(ULONG* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_UI4;
  v.pulVal = value;
  return v;
}

VARIANT ByRef(VARIANT* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = value;
  return v;
}

HMODULE RegisterLibrary(const char* libraryPath) {
  const HMODULE library = LoadLibraryA(libraryPath);
  EXPECT_NE(library, nullptr) << libraryPath;
  if (library) {
    using Export = HRESULT (*)();
    auto reg = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    // A missing export counts as E_FAIL and so fails the check like a failed registration.
    EXPECT_EQ(reg ? reg() : E_FAIL, S_OK) << "DllRegisterServer of " << libraryPath;
  }
  return library;
}

ControlHost::ControlHost(const char* libraryPath, int width, int height) {
  // S_OK means COM was not yet initialised on this thread; a second host alive on it would get
  // S_FALSE and fail here.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  library_ = RegisterLibrary(libraryPath);
  WNDCLASSEXW host{};
  host.cbSize = sizeof host;
  host.lpfnWndProc = DefWindowProcW;
  // A class brush given as a system colour is the colour's index plus one.
  host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  host.lpszClassName = u"ControlsTestHost";
  // The result is not checked: for a later host the class already exists, and creating the window
  // shows whether it is usable.
  RegisterClassExW(&host);
  host_ = CreateWindowExW(0, u"ControlsTestHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                          nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(host_, nullptr);
}

ControlHost::~ControlHost() {
  // The control must go first, while its parent window and COM still exist; COM is left last.
  site_.Close();
  if (IsWindow(host_)) DestroyWindow(host_);
  CoUninitialize();
}

HRESULT ControlHost::Create(const char16_t* progId, const RECT& place) {
  return site_.Create(progId, host_, place, 1);
}

HRESULT ControlHost::Invoke(DISPID dispid, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result) {
  CComQIPtr<IDispatch> dispatch(site_.GetControlUnknown());
  if (!dispatch) return E_NOINTERFACE;
  // DISPPARAMS holds arguments last to first, so {a, b} is passed as {b, a}.
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPID named = DISPID_PROPERTYPUT;
  // A property put must name its value argument DISPID_PROPERTYPUT; the other calls have no named
  // arguments.
  DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                    static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  EXCEPINFO exception{};
  UINT argErr = 0;
  const HRESULT hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception,
                                      &argErr);
  // The caller of Invoke owns these strings; they are null when no exception was filled in.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // Gives the control's own error code instead of the general DISP_E_EXCEPTION, so tests can
  // compare it directly.
  return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

HRESULT ControlHost::Call(DISPID dispid, std::initializer_list<VARIANT> args, VARIANT* result) {
  return Invoke(dispid, DISPATCH_METHOD, args, result);
}

HRESULT ControlHost::Get(DISPID dispid, VARIANT* result) { return Invoke(dispid, DISPATCH_PROPERTYGET, {}, result); }

HRESULT ControlHost::Put(DISPID dispid, VARIANT value) { return Invoke(dispid, DISPATCH_PROPERTYPUT, {value}, nullptr); }

void ControlHost::Snapshot(const std::string& name) const {
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(host_, name, &reason)) << reason;
}

}  // namespace controls_test
