// Members of the tests' fakes that no test means to reach: each one fails the running test,
// naming the member, and then refuses the call as an unimplemented member would.
#pragma once

#include <gtest/gtest.h>

#include "platform/types/hresult.h"

namespace stubs {

// Fails the running test with the member's name; E_NOTIMPL.
inline HRESULT Unexpected(const char* member) {
  ADD_FAILURE() << "unexpected call of the fake's " << member;
  return E_NOTIMPL;
}

}  // namespace stubs
