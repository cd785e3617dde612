// CComBSTR and CComVariant: UTF-8 conversion, null and empty, ownership, appending and the variant
// types chosen.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/oleaut/atl_types.h"
#include "platform/oleaut/tests/counting_object.h"

namespace {

// Acts like a COM method with an out parameter: it overwrites the pointer without reading it and
// leaves the caller owning the string.
HRESULT GiveText(BSTR* out) {
  *out = SysAllocString(u"given");
  return S_OK;
}

TEST(CComBSTR, ConvertsUtf8) {
  // Ten bytes decode to five UTF-16 units: one each for "a", C3 A9 and E2 82 AC, and a surrogate
  // pair for the four-byte F0 9F 98 80.
  CComBSTR b(std::string("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_EQ(b.View(), std::u16string_view(u"a\u00e9\u20ac\U0001F600"));
  EXPECT_EQ(b.Length(), 5u);
  // C3 needs a continuation byte, which "(" is not. Only the C3 is replaced and "(" is decoded
  // afresh; FF can start nothing and is replaced too.
  CComBSTR bad("x\xC3(\xFF");
  EXPECT_EQ(bad.View(), std::u16string_view(u"x\uFFFD(\uFFFD"));
  // C0 never starts a sequence: each byte of an overlong form is replaced on its own.
  CComBSTR overlong("\xC0\xAF");
  EXPECT_EQ(overlong.View(), std::u16string_view(u"\uFFFD\uFFFD"));
}

TEST(CComBSTR, NullAndEmptyCompareEqualButDiffer) {
  CComBSTR null;
  CComBSTR empty(u"");
  EXPECT_EQ(null.m_str, nullptr);
  ASSERT_NE(empty.m_str, nullptr);
  // Comparing two strings treats null as empty, but comparing with nullptr asks whether a string
  // is held at all, so the empty string fails that test.
  EXPECT_TRUE(null == empty);
  EXPECT_TRUE(null == nullptr);
  EXPECT_FALSE(empty == nullptr);
  EXPECT_TRUE(CComBSTR(u"abc") == u"abc");
  EXPECT_FALSE(CComBSTR(u"abc") == CComBSTR(u"abd"));
  EXPECT_TRUE(CComBSTR(u"abc") < CComBSTR(u"abd"));
  // A number asks for a string of that many units; zero yields null, not an allocated empty
  // string.
  EXPECT_EQ(CComBSTR(0).m_str, nullptr);
  EXPECT_EQ(CComBSTR(3).Length(), 3u);
}

TEST(CComBSTR, OwnershipTransfers) {
  CComBSTR b(u"text");
  BSTR copy = b.Copy();
  EXPECT_NE(copy, b.m_str);
  EXPECT_EQ(SysStringLen(copy), 4u);
  // Detach leaves b null, so Attach has nothing to release. Afterwards b owns copy and frees it in
  // its destructor, while raw has to be freed by hand.
  BSTR raw = b.Detach();
  EXPECT_EQ(b.m_str, nullptr);
  b.Attach(copy);
  EXPECT_EQ(b.m_str, copy);
  SysFreeString(raw);

  CComBSTR out;
  // Taking the address of a CComBSTR exposes its BSTR, so the string written by GiveText is owned
  // by out without a further copy.
  ASSERT_EQ(GiveText(&out), S_OK);
  EXPECT_TRUE(out == u"given");
  CComBSTR moved(std::move(out));
  EXPECT_EQ(out.m_str, nullptr);
  EXPECT_TRUE(moved == u"given");
  // Assignment from an lvalue allocates a second string, unlike the move above, so both objects
  // can free their own.
  out = moved;
  EXPECT_NE(out.m_str, moved.m_str);
  out = nullptr;
  EXPECT_EQ(out.m_str, nullptr);
}

TEST(CComBSTR, AppendsIncludingItself) {
  CComBSTR b;
  ASSERT_EQ(b.Append(u"ab"), S_OK);
  ASSERT_EQ(b.Append(u'c'), S_OK);
  ASSERT_EQ(b.Append("\xC3\xA9"), S_OK);
  ASSERT_EQ(b.Append(b), S_OK);
  EXPECT_EQ(b.View(), std::u16string_view(u"abc\u00e9abc\u00e9"));
  b += u"!";
  EXPECT_EQ(b.Length(), 9u);
  // Index 9 is one past the last unit: growing must write the terminator again.
  EXPECT_EQ(b.m_str[9], u'\0');
  EXPECT_EQ(b.Append(u"x", -1), E_INVALIDARG);
}

TEST(CComVariant, ConstructorsPickTheVariantType) {
  EXPECT_EQ(CComVariant(true).vt, VT_BOOL);
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(CComVariant(false).boolVal, VARIANT_FALSE);
  EXPECT_EQ(CComVariant(5).vt, VT_I4);
  EXPECT_EQ(CComVariant(5u).vt, VT_UI4);
  EXPECT_EQ(CComVariant(BYTE{7}).vt, VT_UI1);
  EXPECT_EQ(CComVariant(SHORT{-1}).vt, VT_I2);
  EXPECT_EQ(CComVariant(USHORT{1}).vt, VT_UI2);
  EXPECT_EQ(CComVariant(1.5f).vt, VT_R4);
  EXPECT_EQ(CComVariant(1.5).vt, VT_R8);
  // A DATE is a double and an SCODE is an integer, so the C++ type alone cannot select these
  // variants; the second argument does.
  EXPECT_EQ(CComVariant(1.5, VT_DATE).vt, VT_DATE);
  EXPECT_EQ(CComVariant(LONGLONG{1}).vt, VT_I8);
  EXPECT_EQ(CComVariant(E_FAIL, VT_ERROR).scode, E_FAIL);
  // Narrow text is taken as UTF-8: three bytes become two units.
  CComVariant text("h\xC3\xA9");
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(text.bstrVal), 2u);
  EXPECT_EQ(text.bstrVal[1], u'\u00e9');
  CComVariant wide(u"wide");
  EXPECT_EQ(SysStringLen(wide.bstrVal), 4u);
}

TEST(CComVariant, HoldsAndReleasesReferences) {
  CountingObject object;
  {
    // The object starts with one reference of its own; v adds the second and copy the third.
    CComVariant v(static_cast<IDispatch*>(&object));
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(object.refs(), 2u);
    CComVariant copy(v);
    EXPECT_EQ(object.refs(), 3u);
    // Assigning a number first has to release the interface that copy held, or the count would
    // stay at 3.
    copy = 5;
    EXPECT_EQ(object.refs(), 2u);
    EXPECT_EQ(copy.vt, VT_I4);
    VARIANT raw;
    VariantInit(&raw);
    // Detach and Attach move the reference without AddRef or Release. Each empties its source, so
    // exactly one variant will release it; here that is copy, at the end of the block.
    ASSERT_EQ(v.Detach(&raw), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs(), 2u);
    ASSERT_EQ(copy.Attach(&raw), S_OK);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(copy.vt, VT_DISPATCH);
  }
  EXPECT_EQ(object.refs(), 1u);
}

TEST(CComVariant, CopiesDeeplyAndConverts) {
  CComVariant a(u"12");
  CComVariant b(a);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  ASSERT_EQ(b.ChangeType(VT_I4), S_OK);
  EXPECT_EQ(b.lVal, 12);
  CComVariant c;
  ASSERT_EQ(c.ChangeType(VT_R8, &a), S_OK);
  EXPECT_EQ(c.dblVal, 12.0);
  BSTR out = nullptr;
  ASSERT_EQ(a.CopyTo(&out), S_OK);
  EXPECT_NE(out, a.bstrVal);
  SysFreeString(out);
  // b became VT_I4 above, and CopyTo does not convert: it serves only a variant that already holds
  // a BSTR.
  EXPECT_EQ(b.CopyTo(&out), DISP_E_TYPEMISMATCH);

  // The variant takes its element type from the array and stores a duplicate, so psa still belongs
  // to the test and is destroyed here.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 3);
  CComVariant array(psa);
  EXPECT_EQ(array.vt, VT_ARRAY | VT_R8);
  EXPECT_NE(array.parray, psa);
  SafeArrayDestroy(psa);
}

TEST(CComSafeArray, BytesGrowAndIndexFromTheLowerBound) {
  CComSafeArray<BYTE> bytes;
  EXPECT_EQ(bytes.GetCount(), 0u);
  ASSERT_EQ(bytes.Add(BYTE{1}), S_OK);
  const BYTE more[] = {2, 3, 4};
  ASSERT_EQ(bytes.Add(3, more), S_OK);
  EXPECT_EQ(bytes.GetCount(), 4u);
  EXPECT_EQ(bytes.GetLowerBound(), 0);
  EXPECT_EQ(bytes.GetUpperBound(), 3);
  EXPECT_EQ(bytes[3], 4);
  bytes[0] = 9;
  EXPECT_EQ(static_cast<BYTE*>(bytes.m_psa->pvData)[0], 9);
  // GetAt returns an element and so reports a bad index by throwing, whereas SetAt has an HRESULT
  // to report it with.
  EXPECT_THROW(bytes.GetAt(4), std::out_of_range);
  EXPECT_EQ(bytes.SetAt(-1, 0), DISP_E_BADINDEX);
  // Resize takes the count, then the lower bound. The surviving bytes 9 and 2 are renumbered 10
  // and 11.
  ASSERT_EQ(bytes.Resize(2, 10), S_OK);
  EXPECT_EQ(bytes.GetLowerBound(), 10);
  EXPECT_EQ(bytes[11], 2);
  EXPECT_EQ(bytes.GetType(), VT_UI1);
}

TEST(CComSafeArray, HoldsTheArrayLockedAndDetachUnlocks) {
  CComSafeArray<double> values(16);
  ASSERT_NE(values.m_psa, nullptr);
  EXPECT_EQ(values.m_psa->cLocks, 1u);
  // The wrapper keeps one lock for as long as it holds the array, which stops others from
  // destroying or resizing it under the wrapper.
  EXPECT_EQ(SafeArrayDestroy(values.m_psa), DISP_E_ARRAYISLOCKED);
  values[15] = 2.5;
  SAFEARRAY* psa = values.Detach();
  EXPECT_EQ(values.m_psa, nullptr);
  EXPECT_EQ(psa->cLocks, 0u);

  CComSafeArray<LONG> wrongType;
  // Attach compares the array's element type with the template's. A refusal leaves psa with the
  // caller, so it can still be given to a wrapper of doubles.
  EXPECT_EQ(wrongType.Attach(psa), E_INVALIDARG);
  CComSafeArray<double> again;
  ASSERT_EQ(again.Attach(psa), S_OK);
  EXPECT_EQ(again[15], 2.5);
  CComSafeArray<double> copy(again);
  EXPECT_NE(copy.m_psa, again.m_psa);
  EXPECT_EQ(copy[15], 2.5);
}

TEST(CComSafeArray, BstrAndVariantElementsAreOwned) {
  CComSafeArray<BSTR> names;
  CComBSTR first(u"first");
  ASSERT_EQ(names.Add(first.m_str), S_OK);
  EXPECT_NE(names[0], first.m_str);
  // With false the array takes over the string instead of copying it, so the test must not free
  // it.
  ASSERT_EQ(names.Add(SysAllocString(u"taken"), false), S_OK);
  ASSERT_EQ(names.SetAt(0, first.m_str), S_OK);  // frees the previous copy
  EXPECT_EQ(std::u16string_view(names[1]), u"taken");
  LONG index[1] = {1};
  BSTR out = nullptr;
  ASSERT_EQ(names.MultiDimGetAt(index, out), S_OK);
  EXPECT_EQ(SysStringLen(out), 5u);
  SysFreeString(out);

  CountingObject object;
  {
    CComSafeArray<VARIANT> values;
    // The temporary variant releases its reference when the statement ends, so the count of 2
    // below is the object's own plus the stored element's.
    ASSERT_EQ(values.Add(CComVariant(static_cast<IUnknown*>(&object))), S_OK);
    ASSERT_EQ(values.Add(CComVariant(u"text")), S_OK);
    EXPECT_EQ(object.refs(), 2u);
    EXPECT_EQ(values[0].vt, VT_UNKNOWN);
    EXPECT_EQ(values.GetType(), VT_VARIANT);
  }
  EXPECT_EQ(object.refs(), 1u);
}

}  // namespace
