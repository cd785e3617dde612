// SAFEARRAYs: bounds and index order of three dimensions, checked indices, features and refused
// creations.
#include <gtest/gtest.h>

#include <string>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/tests/counting_object.h"

namespace {

std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

// A 2 x 3 x 4 array of VT_I4 with lower bounds 1, -1 and 10.
class ThreeDimensions : public testing::Test {
 protected:
  void SetUp() override {
    // Each bound is a count and then a lower bound, leftmost dimension first, giving 24 elements.
    SAFEARRAYBOUND bounds[3] = {{2, 1}, {3, -1}, {4, 10}};
    psa = SafeArrayCreate(VT_I4, 3, bounds);
    ASSERT_NE(psa, nullptr);
  }
  // Destruction is refused while a lock is held, so this check also catches a test that forgot to
  // unlock.
  void TearDown() override { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
  SAFEARRAY* psa = nullptr;
};

TEST_F(ThreeDimensions, ReportsBoundsPerDimension) {
  EXPECT_EQ(SafeArrayGetDim(psa), 3u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
  const LONG lower[3] = {1, -1, 10};
  const LONG upper[3] = {2, 1, 13};
  for (UINT d = 1; d <= 3; ++d) {
    LONG lb = 0;
    LONG ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(psa, d, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(psa, d, &ub), S_OK);
    EXPECT_EQ(lb, lower[d - 1]);
    EXPECT_EQ(ub, upper[d - 1]);
  }
  LONG ignored = 0;
  // Dimension numbers run from 1 to 3, so 0 and 4 lie just outside on either side.
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &ignored), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 4, &ignored), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &ignored), E_INVALIDARG);
  // The descriptor keeps the last dimension first.
  const SAFEARRAYBOUND* stored = psa->rgsabound;
  // The order is reversed from the bounds passed in: stored[0] describes the third dimension and
  // stored[2] the first, which starts at 1.
  EXPECT_EQ(stored[0].cElements, 4u);
  EXPECT_EQ(stored[2].lLbound, 1);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);
}

TEST_F(ThreeDimensions, FirstIndexVariesFastest) {
  for (LONG k = 10; k <= 13; ++k) {
    for (LONG j = -1; j <= 1; ++j) {
      for (LONG i = 1; i <= 2; ++i) {
        LONG index[3] = {i, j, k};
        // Gives each index its own decimal digits; adding 5 turns j from -1..1 into 4..6, so it is
        // never negative. Indices 2, 0, 12 give 20512.
        LONG value = i * 10000 + (j + 5) * 100 + k;
        ASSERT_EQ(SafeArrayPutElement(psa, index, &value), S_OK);
      }
    }
  }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // The position is (i - 1) + 2 * ((j + 1) + 3 * (k - 10)). Thus k = 11 begins at 6, and the last
  // element is 1 + 2 * (2 + 9) = 23.
  EXPECT_EQ(data[0], 1 * 10000 + 4 * 100 + 10);
  EXPECT_EQ(data[1], 2 * 10000 + 4 * 100 + 10);
  EXPECT_EQ(data[2], 1 * 10000 + 5 * 100 + 10);
  EXPECT_EQ(data[6], 1 * 10000 + 4 * 100 + 11);
  EXPECT_EQ(data[23], 2 * 10000 + 6 * 100 + 13);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  LONG index[3] = {2, 0, 12};
  LONG value = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
  EXPECT_EQ(value, 2 * 10000 + 5 * 100 + 12);
}

TEST_F(ThreeDimensions, EveryIndexIsChecked) {
  const LONG lower[3] = {1, -1, 10};
  const LONG upper[3] = {2, 1, 13};
  LONG value = 5;
  for (int d = 0; d < 3; ++d) {
    // Tries the values just below and just above one dimension's range while the other two indices
    // stay valid, so a check missing in a single dimension shows up.
    for (LONG bad : {lower[d] - 1, upper[d] + 1}) {
      LONG index[3] = {1, 0, 11};
      index[d] = bad;
      EXPECT_EQ(SafeArrayPutElement(psa, index, &value), DISP_E_BADINDEX) << d << " " << bad;
      EXPECT_EQ(SafeArrayGetElement(psa, index, &value), DISP_E_BADINDEX) << d << " " << bad;
      void* p = nullptr;
      EXPECT_EQ(SafeArrayPtrOfIndex(psa, index, &p), DISP_E_BADINDEX);
    }
  }
  // A refused access must not leave a lock behind, or the array could no longer be destroyed.
  EXPECT_EQ(psa->cLocks, 0u);
  LONG index[3] = {1, 0, 11};
  EXPECT_EQ(SafeArrayPutElement(psa, index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa, nullptr, &value), E_INVALIDARG);
}

TEST(SafeArray, FeaturesFollowTheElementType) {
  struct Expect {
    VARTYPE vt;
    UINT size;
    USHORT features;
  };
  // The flags are compared for equality, so an extra flag fails as well. Interface arrays carry an
  // IID instead of a stored type, and SafeArrayGetVartype must work out their type from the
  // interface flag.
  for (const Expect& e : {Expect{VT_UI1, 1, FADF_HAVEVARTYPE}, Expect{VT_R8, 8, FADF_HAVEVARTYPE},
                          Expect{VT_BOOL, 2, FADF_HAVEVARTYPE},
                          Expect{VT_BSTR, sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR},
                          Expect{VT_VARIANT, sizeof(VARIANT), FADF_HAVEVARTYPE | FADF_VARIANT},
                          Expect{VT_UNKNOWN, sizeof(void*), FADF_HAVEIID | FADF_UNKNOWN},
                          Expect{VT_DISPATCH, sizeof(void*), FADF_HAVEIID | FADF_DISPATCH}}) {
    SAFEARRAY* psa = SafeArrayCreateVector(e.vt, 0, 2);
    ASSERT_NE(psa, nullptr) << e.vt;
    EXPECT_EQ(SafeArrayGetElemsize(psa), e.size) << e.vt;
    EXPECT_EQ(psa->fFeatures, e.features) << e.vt;
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, e.vt);
    SafeArrayDestroy(psa);
  }
  // Without an IID from the caller, the array gets the standard one for its element type.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
  GUID iid{};
  ASSERT_EQ(SafeArrayGetIID(psa, &iid), S_OK);
  EXPECT_EQ(iid, IID_IDispatch);
  SafeArrayDestroy(psa);
  const GUID custom = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  SAFEARRAYBOUND bound{1, 0};
  psa = SafeArrayCreateEx(VT_UNKNOWN, 1, &bound, const_cast<GUID*>(&custom));
  ASSERT_EQ(SafeArrayGetIID(psa, &iid), S_OK);
  EXPECT_EQ(iid, custom);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, CreationRejectsBadTypesAndOversizedData) {
  SAFEARRAYBOUND one{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  // In 32-bit arithmetic this product would wrap to 1, which would look like a valid one-byte
  // array.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, huge), nullptr);
  // This one would wrap to 0 and pass for an empty array.
  SAFEARRAYBOUND wraps[2] = {{0x10000u, 0}, {0x10000u, 0}};  // 2^32 cells
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, wraps), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 0x20000000u), nullptr);  // 2^32 bytes
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr);
  // One byte more than the largest size accepted.
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0, 0x80000000u), nullptr);

  SAFEARRAY* psa = nullptr;
  // Allocates the descriptor alone and fills it by hand, so SafeArrayAllocData has to check the
  // size itself: 0x40000000 * 8 is 2^33 bytes. As pvData stays null, the descriptor can be
  // destroyed on its own.
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &psa), S_OK);
  psa->cbElements = 8;
  psa->rgsabound[0] = {0x40000000u, 0};
  EXPECT_EQ(SafeArrayAllocData(psa), E_OUTOFMEMORY);
  EXPECT_EQ(psa->pvData, nullptr);
  EXPECT_EQ(SafeArrayDestroyDescriptor(psa), S_OK);
  EXPECT_EQ(SafeArrayAllocDescriptor(0, &psa), E_INVALIDARG);
}

TEST(SafeArray, EmptyVectorHasDataAndUpperBelowLower) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 5, 0);
  ASSERT_NE(psa, nullptr);
  LONG lb = 0;
  LONG ub = 0;
  SafeArrayGetLBound(psa, 1, &lb);
  SafeArrayGetUBound(psa, 1, &ub);
  // The upper bound is lower bound + count - 1, here 4, so the usual count formula gives 0.
  EXPECT_EQ(ub - lb + 1, 0);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  // Even with no elements the data pointer is not null, so a caller can tell an empty array from
  // one without data.
  EXPECT_NE(data, nullptr);
  SafeArrayUnaccessData(psa);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, ZeroCountInAnyDimensionMakesAnEmptyArray) {
  // A zero in either place makes the total 0. Multiplying from the left, slowEmpty exceeds the
  // size limit before its zero is reached, so the zero must be taken into account before the size
  // is refused.
  SAFEARRAYBOUND slowEmpty[2] = {{0xFFFFFFFFu, 0}, {0, 0}};
  SAFEARRAYBOUND fastEmpty[2] = {{0, 0}, {0xFFFFFFFFu, 0}};
  for (SAFEARRAYBOUND* bounds : {slowEmpty, fastEmpty}) {
    SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, bounds);
    ASSERT_NE(psa, nullptr);
    LONG index[2] = {0, 0};
    BSTR out = nullptr;
    // No index is valid in a dimension with a count of zero, not even its lower bound.
    EXPECT_EQ(SafeArrayGetElement(psa, index, &out), DISP_E_BADINDEX);
    SAFEARRAY* copy = nullptr;
    // Copying and destroying must visit no elements; looping over the huge dimension would read
    // BSTRs that do not exist.
    EXPECT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
  SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 2, slowEmpty);
  SAFEARRAYBOUND one{1, 0};
  // Raising the zero count to 1 brings the other dimension's huge count into play. The array stays
  // valid after the failure and is destroyed normally.
  EXPECT_EQ(SafeArrayRedim(psa, &one), E_OUTOFMEMORY);  // would be 2^32 - 1 bytes
  SafeArrayDestroy(psa);
}

TEST(SafeArray, LocksAreCounted) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 8);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  // SafeArrayLock and SafeArrayAccessData share one counter, so each needs its own release before
  // the array can be resized or destroyed.
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound{4, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &bound), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  // An extra unlock is refused and leaves the counter at 0 instead of wrapping below it.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(psa->cLocks, 0u);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, BstrElementsAreCopiedAndOwned) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 3);
  LONG index = 1;
  BSTR mine = SysAllocString(u"first");
  // Put takes the BSTR itself, whereas Get below takes the address of a BSTR variable.
  ASSERT_EQ(SafeArrayPutElement(psa, &index, mine), S_OK);
  // Reads the array's own pointer straight from the data, since SafeArrayGetElement would return a
  // fresh copy. It stays owned by the array and must not be freed here.
  BSTR stored = static_cast<BSTR*>(psa->pvData)[1];
  EXPECT_NE(stored, mine);
  EXPECT_EQ(Text(stored), u"first");
  SysFreeString(mine);

  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
  EXPECT_NE(out, stored);
  EXPECT_EQ(Text(out), u"first");
  SysFreeString(out);

  BSTR replacement = SysAllocString(u"second");
  ASSERT_EQ(SafeArrayPutElement(psa, &index, replacement), S_OK);  // frees "first"
  SysFreeString(replacement);
  index = 0;
  // Element 0 was never set and comes back as null. The freed pointer still in out is harmless
  // because Get overwrites it without releasing it.
  ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);  // frees "second"
}

TEST(SafeArray, InterfaceAndVariantElementsHoldReferences) {
  CountingObject a;
  CountingObject b;
  SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(objects, &index, static_cast<IUnknown*>(&a)), S_OK);
  EXPECT_EQ(a.refs(), 2u);
  IUnknown* out = nullptr;
  // The pointer handed out has its own reference, which the test releases.
  ASSERT_EQ(SafeArrayGetElement(objects, &index, &out), S_OK);
  EXPECT_EQ(out, &a);
  EXPECT_EQ(a.refs(), 3u);
  out->Release();
  // Replacing the element releases a, back to 1, and takes a reference to b.
  ASSERT_EQ(SafeArrayPutElement(objects, &index, static_cast<IUnknown*>(&b)), S_OK);
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_EQ(b.refs(), 2u);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  // v only borrows the pointer: no reference was added for it, so v must not be cleared. The count
  // of 2 comes from the copy in the array.
  v.pdispVal = &a;
  ASSERT_EQ(SafeArrayPutElement(variants, &index, &v), S_OK);
  EXPECT_EQ(a.refs(), 2u);
  // Left uninitialised on purpose: Get fills it without clearing it first. The result holds a
  // reference that VariantClear gives back.
  VARIANT got;
  ASSERT_EQ(SafeArrayGetElement(variants, &index, &got), S_OK);
  EXPECT_EQ(got.vt, VT_DISPATCH);
  EXPECT_EQ(a.refs(), 3u);
  VariantClear(&got);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(objects, &copy), S_OK);
  // The copied array adds a reference to the same object; the object itself is not duplicated.
  EXPECT_EQ(b.refs(), 3u);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(objects), S_OK);
  EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
  EXPECT_EQ(a.refs(), 1u);
  EXPECT_EQ(b.refs(), 1u);
}

TEST(SafeArray, CopyIsDeepAndKeepsShape) {
  SAFEARRAYBOUND bounds[2] = {{2, -3}, {2, 7}};
  SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, bounds);
  // Both indices are the highest in their ranges, so this is the last of four cells, at position 1
  // + 2 * 1 = 3.
  LONG index[2] = {-2, 8};
  BSTR text = SysAllocString(u"corner");
  ASSERT_EQ(SafeArrayPutElement(psa, index, text), S_OK);
  SysFreeString(text);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->fFeatures, psa->fFeatures);
  EXPECT_EQ(copy->cLocks, 0u);
  LONG lb = 0;
  SafeArrayGetLBound(copy, 2, &lb);
  EXPECT_EQ(lb, 7);
  void* a = nullptr;
  void* b = nullptr;
  // SafeArrayPtrOfIndex gives the address of the slot, not the string, hence the extra
  // dereference. The strings found there belong to the arrays.
  SafeArrayPtrOfIndex(psa, index, &a);
  SafeArrayPtrOfIndex(copy, index, &b);
  EXPECT_NE(*static_cast<BSTR*>(a), *static_cast<BSTR*>(b));
  EXPECT_EQ(Text(*static_cast<BSTR*>(b)), u"corner");
  SafeArrayDestroy(psa);
  SafeArrayDestroy(copy);
  // copy still holds the address of the destroyed array; copying null has to replace it with null.
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

TEST(SafeArray, RedimChangesTheLastDimensionOnly) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};  // last dimension: 3 from 1
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  for (LONG j = 1; j <= 3; ++j) {
    for (LONG i = 0; i <= 1; ++i) {
      LONG index[2] = {i, j};
      LONG value = 10 * j + i;
      SafeArrayPutElement(psa, index, &value);
    }
  }
  // The last dimension varies slowest, so its new cells follow the existing data and every old
  // element keeps its position.
  SAFEARRAYBOUND grown{4, 1};
  ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
  LONG ub = 0;
  SafeArrayGetUBound(psa, 2, &ub);
  EXPECT_EQ(ub, 4);
  SafeArrayGetUBound(psa, 1, &ub);
  EXPECT_EQ(ub, 1);
  for (LONG j = 1; j <= 4; ++j) {
    for (LONG i = 0; i <= 1; ++i) {
      LONG index[2] = {i, j};
      LONG value = -1;
      ASSERT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
      // Columns 1 to 3 keep their values, such as 31 for i = 1, j = 3; the added column reads 0.
      EXPECT_EQ(value, j <= 3 ? 10 * j + i : 0);
    }
  }
  // Shrinks to one column and renumbers it from 5. The first column survives, so (1, 5) returns
  // the 11 stored at (1, 1).
  SAFEARRAYBOUND moved{1, 5};
  ASSERT_EQ(SafeArrayRedim(psa, &moved), S_OK);
  LONG lb = 0;
  SafeArrayGetLBound(psa, 2, &lb);
  EXPECT_EQ(lb, 5);
  LONG index[2] = {1, 5};
  LONG value = -1;
  ASSERT_EQ(SafeArrayGetElement(psa, index, &value), S_OK);
  EXPECT_EQ(value, 11);
  // This asks for 2 * 0x40000000 * 4 = 2^33 bytes. The failure must leave the old bounds in place,
  // as the lower bound of 5 confirms.
  SAFEARRAYBOUND tooBig{0x40000000u, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &tooBig), E_OUTOFMEMORY);
  SafeArrayGetLBound(psa, 2, &lb);
  EXPECT_EQ(lb, 5);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, RedimReleasesDroppedElements) {
  CountingObject object;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
  // Three elements refer to the same object, so the count is 1 + 3 = 4.
  for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(psa, &i, static_cast<IUnknown*>(&object));
  EXPECT_EQ(object.refs(), 4u);
  SAFEARRAYBOUND shrunk{1, 0};
  ASSERT_EQ(SafeArrayRedim(psa, &shrunk), S_OK);
  // The two dropped elements were released, leaving the object's own reference and that of element
  // 0.
  EXPECT_EQ(object.refs(), 2u);
  SAFEARRAYBOUND grown{3, 0};
  ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
  LONG index = 2;
  // Starts non-null so that the null read back is known to come from the array. Growing again must
  // not bring back the pointer dropped earlier.
  IUnknown* out = &object;
  ASSERT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
  EXPECT_EQ(out, nullptr);
  // Set by hand to make the size fixed. The refused call drops nothing, and SafeArrayDestroy still
  // releases the last element.
  psa->fFeatures |= FADF_FIXEDSIZE;
  EXPECT_EQ(SafeArrayRedim(psa, &shrunk), E_INVALIDARG);
  SafeArrayDestroy(psa);
  EXPECT_EQ(object.refs(), 1u);
}

}  // namespace
