// A stack-allocated COM object that counts its references; it answers IUnknown and, when asked
// to, IDispatch (whose methods are not implemented).
#pragma once

#include <atomic>

#include "platform/oleaut/dispatch.h"
#include "platform/testing/stubs.h"

class CountingObject : public stubs::NoTypeInfo<IDispatch> {
 public:
  explicit CountingObject(bool dispatch = true) : dispatch_(dispatch) {}

  ULONG refs() const { return refs_.load(); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || (dispatch_ && riid == IID_IDispatch)) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }

 private:
  std::atomic<ULONG> refs_{1};
  bool dispatch_;
};
