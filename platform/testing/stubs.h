// Members of the tests' fakes that no test means to reach: each one fails the running test,
// naming the member, and then refuses the call as an unimplemented member would.
#pragma once

#include <gtest/gtest.h>

#include "platform/oleaut/dispatch.h"
#include "platform/types/hresult.h"

namespace stubs {

// Fails the running test with the member's name; E_NOTIMPL.
inline HRESULT Unexpected(const char* member) {
  ADD_FAILURE() << "unexpected call of the fake's " << member;
  return E_NOTIMPL;
}

// A fake of a dispatch interface that its callers reach by DISPID alone: its type information
// and names are members no test means to reach.
template <class Interface>
class NoTypeInfo : public Interface {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return Unexpected("GetTypeInfoCount"); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Unexpected("GetTypeInfo"); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return Unexpected("GetIDsOfNames");
  }
};

}  // namespace stubs
