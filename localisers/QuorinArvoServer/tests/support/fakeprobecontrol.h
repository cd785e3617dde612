// A stand-in for the probe-settings control that the probe manager window creates by its ProgID:
// it records each call (dispid and integer arguments in their declared order), keeps the probe
// manager it is attached to, and fails the method the test names.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/core/tests/support/comclass.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/dispatch.h"
#include "platform/oleaut/variant.h"

namespace arvotest {

// {7B0C1F52-3A55-4F7E-9A61-2C8D4E5F6A71}
inline constexpr CLSID kFakeProbeControlClsid = {0x7b0c1f52, 0x3a55, 0x4f7e, {0x9a, 0x61, 0x2c, 0x8d, 0x4e, 0x5f, 0x6a, 0x71}};

class FakeProbeControl final : public IDispatch {
 public:
  struct Call {
    DISPID dispid;
    std::vector<LONG> values;  // VT_I4 and VT_BOOL arguments
    bool operator==(const Call&) const = default;
  };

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
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }  // lives in the test
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    Call call{dispid, {}};
    for (UINT i = params->cArgs; i-- > 0;) {
      VARIANT& arg = params->rgvarg[i];
      if (arg.vt == VT_I4) call.values.push_back(arg.lVal);
      if (arg.vt == VT_BOOL) call.values.push_back(arg.boolVal);
      if (arg.vt == VT_UNKNOWN) attached = arg.punkVal;
      if (arg.vt == (VT_BYREF | VT_BSTR)) *arg.pbstrVal = SysAllocString(u"an error text the window drops");
    }
    if (dispid == 4) attached.Release();
    std::lock_guard<std::mutex> lock(m_callsLock);
    m_calls.push_back(call);
    return dispid == failing ? E_FAIL : S_OK;
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(m_callsLock);
    return m_calls;
  }
  // The dispids called, in order.
  std::vector<DISPID> Dispids() {
    std::vector<DISPID> ids;
    for (const Call& call : Calls()) ids.push_back(call.dispid);
    return ids;
  }
  ULONG References() const { return m_refs.load(); }

  DISPID failing = 0;
  CComPtr<IUnknown> attached;

 private:
  std::atomic<ULONG> m_refs{0};
  std::mutex m_callsLock;
  std::vector<Call> m_calls;
};

// Serves `control` under the control's ProgID while it lives.
class FakeProbeControlRegistration {
 public:
  explicit FakeProbeControlRegistration(FakeProbeControl& control)
      : m_registration(
            kFakeProbeControlClsid,
            [&control](REFIID riid, void** object) { return control.QueryInterface(riid, object); },
            u"ArvoProbeUI.Config.1") {}

 private:
  comtestsupport::ClassRegistration m_registration;
};

}  // namespace arvotest
