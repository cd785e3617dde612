// A dispatch interface implemented for its Invoke alone, as an event sink or a late-bound callee
// is: callers reach it by DISPID, so it answers no type information and no names. Interface is
// IDispatch or a dispinterface derived from it.
#pragma once

#include "platform/oleaut/dispatch.h"

namespace platform {

template <class Interface = IDispatch>
class InvokeOnly : public Interface {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

}  // namespace platform
