// A small probe-settings control served under the probe-settings ProgID while it lives: it
// records each call (dispid, integer arguments in their declared order, text arguments, the
// object attached),
// makes a child window of the given parent in CreateControl and sizes it in SetControlSize,
// and fails the method the test names with the HRESULT it names. Made by Make, it lives while
// referenced (the host may outlive the test's reference).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/core/tests/support/comclass.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/window.h"

namespace arvoctrlstest {

// {2D5E8A41-7C3B-4F19-9E06-5B1A7C3D9E24}
inline constexpr CLSID kTestProbeControlClsid = {
    0x2d5e8a41, 0x7c3b, 0x4f19, {0x9e, 0x06, 0x5b, 0x1a, 0x7c, 0x3d, 0x9e, 0x24}};

class TestProbeControl final : public IDispatch {
 public:
  TestProbeControl() = default;

  struct Call {
    DISPID dispid;
    std::vector<LONG> values;
    bool operator==(const Call&) const = default;
  };

  static CComPtr<TestProbeControl> Make() { return CComPtr<TestProbeControl>(new TestProbeControl); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IDispatch) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT*,
                 EXCEPINFO*, UINT*) override {
    Call call{dispid, {}};
    lastLocale = locale;
    lastFlags = flags;
    namedArguments = params->cNamedArgs;
    for (UINT i = params->cArgs; i-- > 0;) {
      VARIANT& arg = params->rgvarg[i];
      if (arg.vt == VT_I4) call.values.push_back(arg.lVal);
      if (arg.vt == VT_UNKNOWN) attached = arg.punkVal;
      if (arg.vt == VT_BSTR) texts.emplace_back(arg.bstrVal, SysStringLen(arg.bstrVal));
      if (arg.vt == (VT_BYREF | VT_BSTR)) *arg.pbstrVal = SysAllocString(u"a text the host drops");
    }
    calls.push_back(call);
    if (dispid == failing) return failure;
    if (dispid == 2 && params->cArgs == 1) {
      HWND parent = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(params->rgvarg[0].lVal));
      window = CreateWindowExW(0, u"Static", u"probe settings", WS_CHILD | WS_VISIBLE, 0, 0, 10,
                               10, parent, nullptr, nullptr, nullptr);
    }
    if (dispid == 4) attached.Release();
    if (dispid == 5 && window && params->cArgs == 2) {
      SetWindowPos(window, nullptr, 0, 0, params->rgvarg[1].lVal, params->rgvarg[0].lVal,
                   SWP_NOMOVE | SWP_NOZORDER);
    }
    return S_OK;
  }

  // The dispids called, in order.
  std::vector<DISPID> Dispids() const {
    std::vector<DISPID> ids;
    for (const Call& call : calls) ids.push_back(call.dispid);
    return ids;
  }

  std::atomic<ULONG> references{0};
  std::vector<Call> calls;
  std::vector<std::u16string> texts;  // BSTR arguments
  CComPtr<IUnknown> attached;
  HWND window = nullptr;
  DISPID failing = 0;
  HRESULT failure = E_FAIL;
  LCID lastLocale = 0;
  WORD lastFlags = 0;
  UINT namedArguments = 0;
};

// Serves `control` under "ArvoProbeUI.Config.1" while it lives.
class TestProbeControlRegistration {
 public:
  explicit TestProbeControlRegistration(CComPtr<TestProbeControl> control)
      : m_registration(
            kTestProbeControlClsid,
            [control](REFIID riid, void** object) { return control->QueryInterface(riid, object); },
            u"ArvoProbeUI.Config.1") {}

 private:
  comtestsupport::ClassRegistration m_registration;
};

}  // namespace arvoctrlstest
