// HRESULT mapping of Win32 errors, success and failure, and the 32-bit integer model.
#include <gtest/gtest.h>

#include "platform/types/hresult.h"
#include "platform/types/winerror.h"

TEST(HResult, Win32ErrorsMapToFacilityWin32) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
  // Success must stay S_OK and not become a failure code with facility bits set.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_EQ(HRESULT_FACILITY(E_OUTOFMEMORY), static_cast<int>(FACILITY_WIN32));
  EXPECT_EQ(HRESULT_CODE(E_OUTOFMEMORY), ERROR_OUTOFMEMORY);
}

TEST(HResult, SuccessAndFailure) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_EQ(static_cast<std::uint32_t>(DISP_E_EXCEPTION), 0x80020009u);
  // Severity goes to bit 31, the facility to bit 16 upwards and the code to the low 16 bits: 1, 4
  // and 0x200 give 0x80040200.
  EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200), CONNECT_E_NOCONNECTION);
}

TEST(WinTypes, IntegerModelIs32Bit) {
  static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4);
  static_assert(sizeof(GUID) == 16);
  GUID a{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  GUID b = a;
  EXPECT_EQ(a, b);
  b.Data4[7] = 12;
  EXPECT_NE(a, b);
  // GUIDs are ordered by memcmp, so the first differing byte decides: here the last one, 11
  // against 12.
  EXPECT_TRUE(a < b);
}
