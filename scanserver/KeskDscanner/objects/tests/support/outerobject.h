// An outer object for aggregation tests: it counts its references and hands out the inner
// object's interfaces for everything but IUnknown.
#pragma once

#include "platform/com/unknown.h"

namespace objectstest {

class OuterObject : public IUnknown {
 public:
  // Makes the inner object with creator (a class's _CreatorClass::CreateInstance).
  template <class Creator>
  HRESULT Aggregate(Creator creator) {
    return creator(static_cast<IUnknown*>(this), IID_IUnknown, reinterpret_cast<void**>(&inner));
  }
  ~OuterObject() {
    if (inner) inner->Release();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++count); }
  ULONG Release() override { return static_cast<ULONG>(--count); }

  LONG count = 1;
  IUnknown* inner = nullptr;
};

}  // namespace objectstest
