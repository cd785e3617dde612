// COM value helpers: arrays in variants, the array reader, GUID bytes and controller results.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/interfaces/keskdscanner.h"

namespace {

// With a null source the array must come back zeroed and with lower bound 0, so 1024 elements end
// at index 1023.
TEST(AllocVariantArray, ZeroedArrayWithoutSource) {
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(AllocVariantArray(&v, 1024, VT_UI2, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI2);
  cSafeArrayAccessor reader(v);
  // Both start at -1, a value neither bound may have, so a call that succeeds without writing them
  // is noticed.
  LONG lower = -1, upper = -1;
  ASSERT_EQ(reader.GetBounds(1, &lower, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 1023);
  void* data = nullptr;
  ASSERT_EQ(reader.AccessData(&data), S_OK);
  const auto* values = static_cast<const uint16_t*>(data);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(values[i], 0) << i;
  ASSERT_EQ(reader.UnaccessData(), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

// The variant starts out owning a string, so the call has to replace a held value as well as fill
// an empty variant.
TEST(AllocVariantArray, CopiesSourceAndReplacesHeldValue) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"old");
  // 250 lies above the signed byte range, so a sign mix-up on the way would show.
  const BYTE source[] = {1, 2, 250};
  ASSERT_EQ(AllocVariantArray(&v, 3, VT_UI1, source), S_OK);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  const BYTE* bytes = static_cast<const BYTE*>(v.parray->pvData);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 250);
  VariantClear(&v);
}

// Repeated AccessData calls on one reader must share a single lock and return the same pointer.
// The second half checks that every call on a variant without an array returns E_FAIL.
TEST(SafeArrayAccessor, LocksOnceAndFailsWithoutArray) {
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(AllocVariantArray(&v, 4, VT_R8, nullptr), S_OK);
  {
    // The inner block ends the reader's life before the lock count is read again; UnaccessData is
    // left out on purpose, so that the destructor has to unlock.
    cSafeArrayAccessor reader(v);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(reader.AccessData(&first), S_OK);
    ASSERT_EQ(reader.AccessData(&second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(v.parray->cLocks, 1u);
    UINT dims = 0;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(reader.GetDim(&dims), S_OK);
    EXPECT_EQ(dims, 1u);
    EXPECT_EQ(reader.GetVartype(&vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
  }
  EXPECT_EQ(v.parray->cLocks, 0u) << "the reader unlocks when it goes";
  // Has to come after the reader is gone, because a locked array cannot be destroyed.
  VariantClear(&v);

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"20");
  // Building a reader on a string variant is allowed; the failure shows only in the calls on it.
  cSafeArrayAccessor none(text);
  void* data = nullptr;
  UINT dims = 0;
  LONG lower = 0, upper = 0;
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(none.AccessData(&data), E_FAIL);
  EXPECT_EQ(none.UnaccessData(), E_FAIL);
  EXPECT_EQ(none.GetDim(&dims), E_FAIL);
  EXPECT_EQ(none.GetBounds(1, &lower, &upper), E_FAIL);
  EXPECT_EQ(none.GetVartype(&vt), E_FAIL);
  VariantClear(&text);
}

// A variant that declares other elements than its array holds holds no array to read: its
// elements would be read at the declared size.
TEST(SafeArrayAccessor, AnArrayOfOtherElementsThanDeclaredIsNone) {
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(AllocVariantArray(&v, 4, VT_UI1, nullptr), S_OK);
  // Changes only the variant's tag. The array still holds 4 one-byte elements, and reading them as
  // VT_UI2 would take 8 bytes.
  v.vt = VT_ARRAY | VT_UI2;
  cSafeArrayAccessor reader(v);
  void* data = nullptr;
  UINT dims = 0;
  EXPECT_EQ(reader.GetDim(&dims), E_FAIL);
  EXPECT_EQ(reader.AccessData(&data), E_FAIL);
  // A refused access must not leave a lock behind, or the clear below would fail.
  EXPECT_EQ(v.parray->cLocks, 0u);
  VariantClear(&v);
}

// 0x01020304 is expected as 4, 3, 2, 1 and 0x0506 as 6, 5, while the eight bytes of Data4 keep
// their order. Every byte of the GUID differs, so any swap is caught.
TEST(GuidToVariantBytes, LittleEndianFieldsThenData4) {
  const GUID guid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
  VARIANT v;
  VariantInit(&v);
  ASSERT_TRUE(GuidToVariantBytes(guid, &v));
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(v.parray->rgsabound[0].cElements, 16u);
  EXPECT_EQ(v.parray->rgsabound[0].lLbound, 0);
  const BYTE expected[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  const BYTE* bytes = static_cast<const BYTE*>(v.parray->pvData);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
  VariantClear(&v);
}

// Two statuses have a result of their own, 0 and 290000; the other samples, a negative one among
// them, must all become E_FAIL.
TEST(ControllerResultToHresult, MapsStatuses) {
  const struct {
    int status;
    HRESULT expected;
  } cases[] = {{0, S_OK}, {290000, M_ERR_NOT_SUPPORTED}, {1, E_FAIL}, {280088, E_FAIL},
               {-1, E_FAIL}};
  for (const auto& c : cases) EXPECT_EQ(ControllerResultToHresult(c.status), c.expected) << c.status;
  // HRESULT is signed, so the value is cast before it is compared with the unsigned constant.
  EXPECT_EQ(static_cast<uint32_t>(M_ERR_NOT_SUPPORTED), 0x80040400u);
}

}  // namespace
