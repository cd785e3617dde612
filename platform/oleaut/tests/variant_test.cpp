// VARIANTs: the Windows layout, clearing, deep copies and interface references, and refused
// sources.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/tests/counting_object.h"
#include "platform/oleaut/variant.h"

namespace {

// Checks how VARIANTs are laid out, cleared and copied, with the focus on who owns the contents.
// BstrVariant makes string variants and Text reads strings back, while CountingObject exposes a
// reference count that shows what a clear or copy did. The variants are plain structs without
// destructors, so they are initialised before use and cleared by hand once they own something.
// By-reference variants only borrow their target.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

// The caller owns the string and must call VariantClear.
VARIANT BstrVariant(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

TEST(Variant, LayoutMatchesWindows) {
  // These fail at compile time. The 24 bytes are an 8-byte header and a 16-byte payload, room for
  // the two pointers of a record.
  static_assert(sizeof(VARIANT) == 24);
  static_assert(offsetof(VARIANT, lVal) == 8);
  static_assert(offsetof(VARIANT, pRecInfo) == 16);
  static_assert(sizeof(DECIMAL) == 16 && sizeof(CY) == 8);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // The members share storage, so on a little-endian machine lVal reads the low half of llVal.
  v.llVal = 0x1122334455667788;
  EXPECT_EQ(static_cast<ULONG>(v.lVal), 0x55667788u);
  v.decVal.Lo64 = 5;
  // A DECIMAL covers the whole variant from its first byte, and its wReserved lies where vt is.
  v.vt = VT_DECIMAL;
  EXPECT_EQ(v.decVal.wReserved, VT_DECIMAL);
  EXPECT_EQ(VARIANT_TRUE, -1);
  EXPECT_EQ(VT_ARRAY | VT_UI1, 0x2011);
}

TEST(Variant, ClearReleasesWhatItOwns) {
  CountingObject object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  // Storing the raw pointer takes no reference, so v gets its own here for VariantClear to
  // release.
  object.AddRef();
  ASSERT_EQ(object.refs(), 2u);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs(), 1u);
  EXPECT_EQ(v.vt, VT_EMPTY);

  IUnknown* pointer = &object;
  v.vt = VT_BYREF | VT_UNKNOWN;
  v.ppunkVal = &pointer;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs(), 1u);

  VARIANT text = BstrVariant(u"owned");
  EXPECT_EQ(VariantClear(&text), S_OK);  // the sanitizer build reports a leak otherwise

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_UNKNOWN;
  array.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  LONG index = 0;
  // The array takes its own reference, and clearing the variant destroys the array and gives it
  // back.
  ASSERT_EQ(SafeArrayPutElement(array.parray, &index, &object), S_OK);
  EXPECT_EQ(object.refs(), 2u);
  EXPECT_EQ(VariantClear(&array), S_OK);
  EXPECT_EQ(object.refs(), 1u);
}

TEST(Variant, ClearRejectsBadTypesAndLockedArrays) {
  VARIANT v;
  VariantInit(&v);
  for (VARTYPE bad : {VARTYPE{15}, VARTYPE{VT_VARIANT}, VARTYPE{VT_ARRAY | VT_EMPTY},
                      VARTYPE{VT_VOID}, VARTYPE{0x8003}, VARTYPE{VT_VECTOR | VT_I4}}) {
    v.vt = bad;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << bad;
    EXPECT_EQ(v.vt, bad);
  }
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
  // While locked, the array must survive the failed clear with its tag, so that unlocking and
  // clearing again can free it.
  ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyIsDeep) {
  VARIANT src = BstrVariant(u"text");
  VARIANT dest;
  VariantInit(&dest);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_EQ(Text(dest.bstrVal), u"text");
  // Changing the source in place would show up in dest if they shared a buffer.
  src.bstrVal[0] = u'n';
  EXPECT_EQ(Text(dest.bstrVal), u"text");
  VariantClear(&src);

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_BSTR;
  // Lower bound 3 with 2 elements gives indexes 3 and 4.
  array.parray = SafeArrayCreateVector(VT_BSTR, 3, 2);
  LONG index = 4;
  BSTR element = SysAllocString(u"second");
  ASSERT_EQ(SafeArrayPutElement(array.parray, &index, element), S_OK);
  // The array stored its own copy, so the original is freed here.
  SysFreeString(element);
  ASSERT_EQ(VariantCopy(&dest, &array), S_OK);  // also frees dest's BSTR
  ASSERT_EQ(dest.vt, VT_ARRAY | VT_BSTR);
  EXPECT_NE(dest.parray, array.parray);
  BSTR copied = nullptr;
  ASSERT_EQ(SafeArrayGetElement(dest.parray, &index, &copied), S_OK);
  EXPECT_EQ(Text(copied), u"second");
  SysFreeString(copied);
  LONG lower = 0;
  SafeArrayGetLBound(dest.parray, 1, &lower);
  EXPECT_EQ(lower, 3);
  VariantClear(&array);
  VariantClear(&dest);
}

TEST(Variant, CopyAddRefsInterfacesAndReleasesTheOldDestination) {
  CountingObject first;
  CountingObject second;
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_DISPATCH;
  a.pdispVal = &first;
  first.AddRef();
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_UNKNOWN;
  b.punkVal = &second;
  second.AddRef();

  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // The object's own reference, plus a and b.
  EXPECT_EQ(first.refs(), 3u);
  EXPECT_EQ(second.refs(), 1u);
  EXPECT_EQ(b.vt, VT_DISPATCH);
  // Copying a variant onto itself must neither add nor drop a reference.
  EXPECT_EQ(VariantCopy(&a, &a), S_OK);
  EXPECT_EQ(first.refs(), 3u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(first.refs(), 1u);
}

TEST(Variant, CopyRejectsBadSourceAndKeepsDestination) {
  VARIANT src;
  VariantInit(&src);
  src.vt = 15;
  VARIANT dest = BstrVariant(u"keep");
  EXPECT_EQ(VariantCopy(&dest, &src), DISP_E_BADVARTYPE);
  EXPECT_EQ(Text(dest.bstrVal), u"keep");
  VariantClear(&dest);
}

TEST(Variant, CopyIndFollowsReferences) {
  LONG value = 42;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  VARIANT dest;
  VariantInit(&dest);
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  EXPECT_EQ(dest.vt, VT_I4);
  EXPECT_EQ(dest.lVal, 42);

  BSTR text = SysAllocString(u"pointed");
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&dest, &ref), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, text);
  EXPECT_EQ(Text(dest.bstrVal), u"pointed");
  SysFreeString(text);

  VARIANT inner = BstrVariant(u"inner");
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &inner;
  ASSERT_EQ(VariantCopy(&dest, &outer), S_OK);  // plain copy keeps the reference
  EXPECT_EQ(dest.vt, VT_BYREF | VT_VARIANT);
  // The reference must be followed before dest is overwritten, since dest holds the only pointer
  // to inner used here.
  ASSERT_EQ(VariantCopyInd(&dest, &dest), S_OK);  // in place
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_EQ(Text(dest.bstrVal), u"inner");
  EXPECT_NE(dest.bstrVal, inner.bstrVal);
  VariantClear(&inner);
  VariantClear(&dest);

  // A by-reference variant with a null pointer has nothing to copy and is refused.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = nullptr;
  EXPECT_EQ(VariantCopyInd(&dest, &ref), E_INVALIDARG);
}

}  // namespace
