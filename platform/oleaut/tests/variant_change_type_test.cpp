// VariantChangeType: the conversion table, refused sources, failures that leave the destination,
// in-place and by-reference forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/tests/counting_object.h"
#include "platform/oleaut/variant.h"

namespace {

// A VARIANT of exactly type vt holding value (stored in the field of that type).
template <class T>
CComVariant Make(VARTYPE vt, T value) {
  // Starts from an empty variant, fills the field that belongs to vt and then sets the tag.
  // VT_NULL has no payload and goes through the default branch. Do not pass a type that owns
  // memory, such as VT_BSTR: no pointer would be stored, yet the tag would claim one.
  CComVariant v;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
    case VT_I4: case VT_INT: v.lVal = static_cast<LONG>(value); break;
    case VT_UI4: case VT_UINT: v.ulVal = static_cast<ULONG>(value); break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(value); break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(value); break;
    case VT_R4: v.fltVal = static_cast<float>(value); break;
    case VT_R8: v.dblVal = static_cast<double>(value); break;
    case VT_DATE: v.date = static_cast<double>(value); break;
    // The value is the raw scaled integer, in ten-thousandths: 12345 stands for 1.2345.
    case VT_CY: v.cyVal.int64 = static_cast<LONGLONG>(value); break;
    default: break;
  }
  v.vt = vt;
  return v;
}

CComVariant Text(const char16_t* s) { return CComVariant(s); }
CComVariant Empty() { return CComVariant(); }
CComVariant Null() { return Make(VT_NULL, 0); }

// Puts the type name in front of the value, so a single string comparison checks both: an I2
// holding 2 gives "I2:2" and does not match "I4:2". The same text labels the rows of the
// conversion table.
std::string Describe(const VARIANT& v) {
  char buf[96];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    // The cast keeps negative values negative even where plain char is unsigned, so -128 prints as
    // -128.
    case VT_I1: std::snprintf(buf, sizeof buf, "I1:%d", static_cast<signed char>(v.cVal)); break;
    case VT_UI1: std::snprintf(buf, sizeof buf, "UI1:%u", v.bVal); break;
    case VT_I2: std::snprintf(buf, sizeof buf, "I2:%d", v.iVal); break;
    case VT_UI2: std::snprintf(buf, sizeof buf, "UI2:%u", v.uiVal); break;
    case VT_BOOL: std::snprintf(buf, sizeof buf, "BOOL:%d", v.boolVal); break;
    case VT_I4: std::snprintf(buf, sizeof buf, "I4:%d", v.lVal); break;
    case VT_UI4: std::snprintf(buf, sizeof buf, "UI4:%u", v.ulVal); break;
    case VT_I8: std::snprintf(buf, sizeof buf, "I8:%lld", static_cast<long long>(v.llVal)); break;
    case VT_UI8:
      std::snprintf(buf, sizeof buf, "UI8:%llu", static_cast<unsigned long long>(v.ullVal));
      break;
    // Nine significant digits tell any two different floats apart, and the seventeen used for
    // doubles below do the same for them, so equal text means equal value.
    case VT_R4: std::snprintf(buf, sizeof buf, "R4:%.9g", v.fltVal); break;
    case VT_R8: std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal); break;
    case VT_DATE: std::snprintf(buf, sizeof buf, "DATE:%.17g", v.date); break;
    case VT_CY: std::snprintf(buf, sizeof buf, "CY:%lld", static_cast<long long>(v.cyVal.int64)); break;
    case VT_BSTR: {
      // A null BSTR gets its own text, because SysStringLen is 0 for it too and it would otherwise
      // look like an empty string.
      if (!v.bstrVal) return "BSTR:null";
      std::string s = "BSTR:\"";
      // Keeps only the low byte of each UTF-16 unit, which is exact for ASCII. Expected strings
      // should therefore stay ASCII; U+0661, for instance, would print as "a".
      for (UINT k = 0; k < SysStringLen(v.bstrVal); ++k) s += static_cast<char>(v.bstrVal[k]);
      return s + "\"";
    }
    default: std::snprintf(buf, sizeof buf, "vt %u", v.vt); break;
  }
  return buf;
}

// One row of the conversion table. The flags come last and default to 0, so just the rows that
// need VARIANT_ALPHABOOL spell them out. Rows that expect a failure put Empty() in expected merely
// to fill the place.
struct Case {
  CComVariant from;
  VARTYPE to;
  HRESULT hr;
  CComVariant expected;  // checked when hr succeeds
  USHORT flags = 0;
};

// NaN compares false with every bound, so a range check that only asks "too small or too large?"
// would let it through. Its row in the table expects an overflow.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(VariantChangeType, ConversionTable) {
  // Some rows are easy to misread. VARIANT_TRUE to VT_UI1 gives 255, the low byte of -1, although
  // a VT_I2 of -1 overflows VT_UI2. 16777217 is 2^24 + 1, which a float cannot hold, so it becomes
  // 16777216 without an error. Currency 25000 is 2.5 and rounds to 2, but 25001 is 2.5001 and
  // rounds to 3; 1e15 scaled by 10000 is 1e19, beyond 64 signed bits. Target types that a variant
  // cannot have give DISP_E_BADVARTYPE; valid ones without a conversion give DISP_E_TYPEMISMATCH.
  const std::vector<Case> cases = {
      // reals to integers: round half to even, range checked after rounding
      {Make(VT_R8, 2.5), VT_I4, S_OK, Make(VT_I4, 2)},
      {Make(VT_R8, 3.5), VT_I4, S_OK, Make(VT_I4, 4)},
      {Make(VT_R8, -2.5), VT_I4, S_OK, Make(VT_I4, -2)},
      {Make(VT_R8, -3.5), VT_I4, S_OK, Make(VT_I4, -4)},
      {Make(VT_R8, 2.4999), VT_I2, S_OK, Make(VT_I2, 2)},
      {Make(VT_R8, 2.5000001), VT_I2, S_OK, Make(VT_I2, 3)},
      {Make(VT_R4, 0.5f), VT_UI1, S_OK, Make(VT_UI1, 0)},
      {Make(VT_R4, 1.5f), VT_UI1, S_OK, Make(VT_UI1, 2)},
      {Make(VT_DATE, 2.5), VT_I4, S_OK, Make(VT_I4, 2)},
      {Make(VT_R8, 2147483647.5), VT_I4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, -2147483648.5), VT_I4, S_OK, Make(VT_I4, -2147483647 - 1)},
      {Make(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, 254.5), VT_UI1, S_OK, Make(VT_UI1, 254)},
      {Make(VT_R8, -0.5), VT_UI1, S_OK, Make(VT_UI1, 0)},
      {Make(VT_R8, -0.6), VT_UI4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, kNaN), VT_I4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, 9.3e18), VT_I8, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, 9.2e18), VT_I8, S_OK, Make(VT_I8, 9200000000000000000LL)},
      {Make(VT_R8, 1.8e19), VT_UI8, S_OK, Make(VT_UI8, 18000000000000000000ULL)},
      {Make(VT_R8, 1e300), VT_R4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, 0.25), VT_R4, S_OK, Make(VT_R4, 0.25f)},
      // integers among themselves
      {Make(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I4, 255), VT_UI1, S_OK, Make(VT_UI1, 255)},
      {Make(VT_I4, -129), VT_I1, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I4, -128), VT_I1, S_OK, Make(VT_I1, -128)},
      {Make(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, Empty()},
      {Make(VT_UI4, 0xFFFFFFFFu), VT_I4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_UI4, 0xFFFFFFFFu), VT_I8, S_OK, Make(VT_I8, 0xFFFFFFFFLL)},
      {Make(VT_UI8, std::numeric_limits<ULONGLONG>::max()), VT_I8, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I8, std::numeric_limits<LONGLONG>::min()), VT_I4, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I2, -1), VT_UI2, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I2, 7), VT_INT, S_OK, Make(VT_INT, 7)},
      {Make(VT_I4, 16777217), VT_R4, S_OK, Make(VT_R4, 16777216.0f)},
      // booleans: true is -1 and converts as -1
      {Make(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, Make(VT_I4, -1)},
      {Make(VT_BOOL, VARIANT_TRUE), VT_I2, S_OK, Make(VT_I2, -1)},
      {Make(VT_BOOL, VARIANT_TRUE), VT_R8, S_OK, Make(VT_R8, -1.0)},
      {Make(VT_BOOL, VARIANT_TRUE), VT_UI1, S_OK, Make(VT_UI1, 255)},
      {Make(VT_BOOL, VARIANT_TRUE), VT_CY, S_OK, Make(VT_CY, -10000)},
      {Make(VT_BOOL, VARIANT_FALSE), VT_I4, S_OK, Make(VT_I4, 0)},
      {Make(VT_I4, 5), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Make(VT_R8, 0.25), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Make(VT_R8, 0.0), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_FALSE)},
      {Make(VT_UI8, 1ULL << 40), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Make(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, Text(u"-1")},
      {Make(VT_BOOL, VARIANT_FALSE), VT_BSTR, S_OK, Text(u"0")},
      {Make(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, Text(u"True"), VARIANT_ALPHABOOL},
      {Make(VT_BOOL, VARIANT_FALSE), VT_BSTR, S_OK, Text(u"False"), VARIANT_ALPHABOOL},
      // text to booleans
      {Text(u"True"), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Text(u"TRUE"), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Text(u"false"), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_FALSE)},
      {Text(u"1"), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_TRUE)},
      {Text(u" 0 "), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_FALSE)},
      {Text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"True"), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      // text to numbers (classic locale)
      {Text(u" 42 "), VT_I4, S_OK, Make(VT_I4, 42)},
      {Text(u"+3"), VT_I4, S_OK, Make(VT_I4, 3)},
      {Text(u"-7"), VT_I2, S_OK, Make(VT_I2, -7)},
      {Text(u"2.5"), VT_I4, S_OK, Make(VT_I4, 2)},
      {Text(u"3.5"), VT_I4, S_OK, Make(VT_I4, 4)},
      {Text(u"1e3"), VT_I4, S_OK, Make(VT_I4, 1000)},
      {Text(u"3000000000"), VT_I4, DISP_E_OVERFLOW, Empty()},
      {Text(u"3000000000"), VT_UI4, S_OK, Make(VT_UI4, 3000000000u)},
      {Text(u"-1"), VT_UI1, DISP_E_OVERFLOW, Empty()},
      {Text(u"18446744073709551615"), VT_UI8, S_OK,
       Make(VT_UI8, std::numeric_limits<ULONGLONG>::max())},
      {Text(u"-9223372036854775808"), VT_I8, S_OK,
       Make(VT_I8, std::numeric_limits<LONGLONG>::min())},
      {Text(u"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, Empty()},
      {Text(u"1.5"), VT_R8, S_OK, Make(VT_R8, 1.5)},
      {Text(u".5"), VT_R8, S_OK, Make(VT_R8, 0.5)},
      {Text(u"5."), VT_R8, S_OK, Make(VT_R8, 5.0)},
      {Text(u"-1.25E-2"), VT_R8, S_OK, Make(VT_R8, -0.0125)},
      {Text(u"1e400"), VT_R8, DISP_E_OVERFLOW, Empty()},
      {Text(u"1e-400"), VT_R8, S_OK, Make(VT_R8, 0.0)},
      {Text(u"1e39"), VT_R4, DISP_E_OVERFLOW, Empty()},
      {Text(u"1.2345"), VT_CY, S_OK, Make(VT_CY, 12345)},
      {Text(u""), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      {CComVariant(static_cast<const char16_t*>(nullptr)), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"1.5.2"), VT_R8, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"e5"), VT_R8, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      {Text(u"\u0661"), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      // numbers to text
      {Make(VT_I4, -12), VT_BSTR, S_OK, Text(u"-12")},
      {Make(VT_I1, -5), VT_BSTR, S_OK, Text(u"-5")},
      {Make(VT_UI1, 255), VT_BSTR, S_OK, Text(u"255")},
      {Make(VT_UI8, std::numeric_limits<ULONGLONG>::max()), VT_BSTR, S_OK,
       Text(u"18446744073709551615")},
      {Make(VT_R8, 1.5), VT_BSTR, S_OK, Text(u"1.5")},
      {Make(VT_R8, 0.1), VT_BSTR, S_OK, Text(u"0.1")},
      {Make(VT_R8, 1.0 / 3), VT_BSTR, S_OK, Text(u"0.333333333333333")},
      {Make(VT_R8, 123456789012345678.0), VT_BSTR, S_OK, Text(u"1.23456789012346E+17")},
      {Make(VT_R8, 1e20), VT_BSTR, S_OK, Text(u"1E+20")},
      {Make(VT_R8, 1.5e-7), VT_BSTR, S_OK, Text(u"1.5E-7")},
      {Make(VT_R8, -0.0), VT_BSTR, S_OK, Text(u"0")},
      {Make(VT_R4, 0.1f), VT_BSTR, S_OK, Text(u"0.1")},
      {Make(VT_CY, 12345), VT_BSTR, S_OK, Text(u"1.2345")},
      {Make(VT_CY, 15000), VT_BSTR, S_OK, Text(u"1.5")},
      {Make(VT_CY, -10000), VT_BSTR, S_OK, Text(u"-1")},
      {Make(VT_CY, std::numeric_limits<LONGLONG>::min()), VT_BSTR, S_OK,
       Text(u"-922337203685477.5808")},
      // currency
      {Make(VT_CY, 25000), VT_I4, S_OK, Make(VT_I4, 2)},
      {Make(VT_CY, 35000), VT_I4, S_OK, Make(VT_I4, 4)},
      {Make(VT_CY, -25000), VT_I4, S_OK, Make(VT_I4, -2)},
      {Make(VT_CY, 25001), VT_I4, S_OK, Make(VT_I4, 3)},
      {Make(VT_CY, 12345), VT_R8, S_OK, Make(VT_R8, 1.2345)},
      {Make(VT_R8, 1.23456), VT_CY, S_OK, Make(VT_CY, 12346)},
      {Make(VT_I4, 5), VT_CY, S_OK, Make(VT_CY, 50000)},
      {Make(VT_I8, std::numeric_limits<LONGLONG>::max()), VT_CY, DISP_E_OVERFLOW, Empty()},
      {Make(VT_R8, 1e15), VT_CY, DISP_E_OVERFLOW, Empty()},
      // dates are reals with a range
      {Make(VT_R8, 1.5), VT_DATE, S_OK, Make(VT_DATE, 1.5)},
      {Make(VT_R8, 3e6), VT_DATE, DISP_E_OVERFLOW, Empty()},
      {Make(VT_I4, -657434), VT_DATE, S_OK, Make(VT_DATE, -657434.0)},
      // empty and null
      {Empty(), VT_I4, S_OK, Make(VT_I4, 0)},
      {Empty(), VT_R8, S_OK, Make(VT_R8, 0.0)},
      {Empty(), VT_BOOL, S_OK, Make(VT_BOOL, VARIANT_FALSE)},
      {Empty(), VT_BSTR, S_OK, Text(u"")},
      {Make(VT_I4, 3), VT_EMPTY, S_OK, Empty()},
      {Null(), VT_I4, DISP_E_TYPEMISMATCH, Empty()},
      {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, Empty()},
      {Null(), VT_EMPTY, DISP_E_TYPEMISMATCH, Empty()},
      {Null(), VT_NULL, S_OK, Null()},
      {Make(VT_I4, 3), VT_NULL, DISP_E_TYPEMISMATCH, Empty()},
      // same type copies
      {Text(u"same"), VT_BSTR, S_OK, Text(u"same")},
      // invalid types
      {Make(VT_I4, 1), 15, DISP_E_BADVARTYPE, Empty()},
      {Make(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, Empty()},
      {Make(VT_I4, 1), 0x8003, DISP_E_BADVARTYPE, Empty()},
      {Make(VT_I4, 1), VT_LPSTR, DISP_E_BADVARTYPE, Empty()},
      {Make(VT_I4, 1), VT_ERROR, DISP_E_TYPEMISMATCH, Empty()},
      {Make(VT_I4, 1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, Empty()},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh destination. It must be initialised first, because a successful
    // conversion releases whatever the destination's tag says it holds.
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, &c.from, c.flags, c.to);
    // Names the row in the message of any check that fails from here to the end of the iteration.
    SCOPED_TRACE(Describe(c.from) + " -> vt " + std::to_string(c.to));
    EXPECT_EQ(hr, c.hr);
    // Branches on the expected result, not the actual one, so an unexpected failure still compares
    // the output and reports what was there.
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(Describe(out), Describe(c.expected));
    } else {
      // A refused conversion must leave the destination as VariantInit set it.
      EXPECT_EQ(out.vt, VT_EMPTY);
    }
    // A plain VARIANT has no destructor, so a BSTR result would leak without this.
    VariantClear(&out);
  }
}

TEST(VariantChangeType, BadSourceTypeIsRejected) {
  // A plain VARIANT is used because it ends the test with an invalid tag, and no destructor will
  // try to clear it.
  VARIANT bad;
  VariantInit(&bad);
  VARIANT out;
  VariantInit(&out);
  // The array bit does not make a tag valid by itself: VT_ARRAY with VT_NULL is refused because
  // null cannot be an element type.
  for (VARTYPE vt : {VARTYPE{15}, VARTYPE{VT_VARIANT}, VARTYPE{VT_ARRAY | VT_NULL}, VARTYPE{0x7FFF}}) {
    bad.vt = vt;
    EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE) << vt;
    EXPECT_EQ(out.vt, VT_EMPTY);
  }
}

TEST(VariantChangeType, EmptyToTextIsNonNull) {
  CComVariant empty;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_BSTR), S_OK);
  // The result must be an allocated string of length zero, not a null pointer that merely reads as
  // empty.
  EXPECT_NE(out.bstrVal, nullptr);
  VariantClear(&out);
}

TEST(VariantChangeType, FailureLeavesDestinationUntouched) {
  CComVariant dest(u"keep");
  // Keeps the pointer itself, so the last check shows that the very same string is still in place
  // and not an equal copy.
  BSTR before = dest.bstrVal;
  CComVariant src(u"not a number");
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_EQ(dest.bstrVal, before);
}

TEST(VariantChangeType, InPlaceReleasesTheOldValue) {
  CComVariant v(u"17");
  // Source and destination are one object, so the text must be read before the old string is freed
  // and the number written over it.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the BSTR is freed (leak check)
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);
  // Goes back the other way through the Ex form, again in place: now the number must be read
  // before the string pointer overwrites it.
  ASSERT_EQ(VariantChangeTypeEx(&v, &v, LOCALE_USER_DEFAULT, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v), "BSTR:\"17\"");
}

TEST(VariantChangeType, ByReferenceSourceIsDereferenced) {
  LONG value = 7;
  VARIANT ref;
  VariantInit(&ref);
  // The variant only borrows value, which lives on the stack, so ref is never cleared.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  CComVariant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR:\"7\"");
  // When the requested type is the source's own by-reference type, the pointer is copied and
  // nothing is dereferenced. The destination then refers to value itself, and its earlier "7"
  // string is released.
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BYREF | VT_I4), S_OK);
  EXPECT_EQ(out.plVal, &value);
}

TEST(VariantChangeType, InterfacesConvertOnlyThroughQueryInterface) {
  // The conversions below show the difference between the two objects: the first supplies an
  // IDispatch when asked, the second refuses. Both live outside the inner block, so every variant
  // there has let go before the final counts are read.
  CountingObject dispatchable(true);
  CountingObject plain(false);
  {
    CComVariant unk(static_cast<IUnknown*>(&dispatchable));
    CComVariant out;
    ASSERT_EQ(VariantChangeType(&out, &unk, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(&dispatchable));
    // One reference is the object's own, one is held by unk and one by out.
    EXPECT_EQ(dispatchable.refs(), 3u);
    // In place, the new interface reference replaces the old one, so the count must still be 3
    // afterwards. A lost release would give 4, an extra one 2.
    ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.vt, VT_UNKNOWN);
    EXPECT_EQ(dispatchable.refs(), 3u);
    // An interface is not turned into a number or text, even though the object offers IDispatch.
    // The failures leave out holding its reference.
    EXPECT_EQ(VariantChangeType(&out, &unk, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &unk, 0, VT_BSTR), DISP_E_TYPEMISMATCH);

    CComVariant other(static_cast<IUnknown*>(&plain));
    CComVariant failed;
    EXPECT_EQ(VariantChangeType(&failed, &other, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(failed.vt, VT_EMPTY);
    // Just the object's own reference and the one in other remain; the refused request must not
    // add any.
    EXPECT_EQ(plain.refs(), 2u);

    // A null interface pointer has nothing to query, so it converts successfully and stays null.
    CComVariant none(static_cast<IUnknown*>(nullptr));
    ASSERT_EQ(VariantChangeType(&failed, &none, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(failed.pdispVal, nullptr);
  }
  // Back to the initial reference, which shows that the successful and the failed conversions were
  // all balanced.
  EXPECT_EQ(dispatchable.refs(), 1u);
  EXPECT_EQ(plain.refs(), 1u);
}

TEST(VariantChangeType, IntegerTextRoundTrips) {
  // The smallest LONG is written as -2147483647 - 1 because 2147483648 does not fit an int. A
  // literal of a wider type would also stop the list from compiling, since all its elements must
  // have one type.
  for (LONG value : {0, 1, -1, 2147483647, -2147483647 - 1, 1000000}) {
    CComVariant v(value);
    // Converts v in place, so the second call parses exactly the text that the first one produced.
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, value);
  }
}

}  // namespace
