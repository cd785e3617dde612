// VariantChangeType[Ex]: numbers among themselves (DISP_E_OVERFLOW out of range, round half to
// even from reals and currency), numbers and booleans to and from text in the classic locale,
// VT_UNKNOWN <-> VT_DISPATCH through QueryInterface. Interfaces are not asked for a default value
// (VARIANT_NOVALUEPROP is implied); dates do not convert to or from text; decimals,
// errors and arrays convert to no other type.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include <locale.h>

#include "platform/oleaut/variant.h"
#include "platform/oleaut/vartype_info.h"

using platform::oleaut::IsValidVariantType;

namespace {

// The numeric families a value is sorted into between ReadNumber and WriteNumber. Keeping them
// apart lets 64-bit integers and currency pass exactly instead of going through a double.
enum class Kind { kSigned, kUnsigned, kReal, kCurrency, kBool };

// Only the member that belongs to kind carries the value and the others stay zero, so a reader
// must look at kind first.
struct Number {
  Kind kind = Kind::kSigned;
  std::int64_t i = 0;   // kSigned, kBool (the VARIANT_BOOL), kCurrency (scaled by 10000)
  std::uint64_t u = 0;  // kUnsigned
  double d = 0;         // kReal
};

constexpr std::int64_t kCyScale = 10000;
constexpr double kDateMin = -657434.0;
constexpr double kDateMax = 2958465.0;

Number Signed(std::int64_t v) { return {Kind::kSigned, v, 0, 0}; }
Number Unsigned(std::uint64_t v) { return {Kind::kUnsigned, 0, v, 0}; }
Number Real(double v) { return {Kind::kReal, 0, 0, v}; }

// Round half to even; false for NaN.
bool RoundHalfEven(double x, double* out) {
  if (std::isnan(x)) return false;
  const double f = std::floor(x);
  const double diff = x - f;
  double r = f;
  // 2.5 has floor 2, which is even, and stays 2; 3.5 goes from 3 to 4; -2.5 has floor -3, which is
  // odd, and becomes -2. An infinity comes out unchanged and is refused later by RealToInteger.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  *out = r;
  return true;
}

// Currency (scaled integer) to a whole number, round half to even.
std::int64_t CurrencyToInteger(std::int64_t cy) {
  // Division truncates toward zero and the remainder takes the sign of cy, hence one test for each
  // side. 25000 gives 2 with remainder 5000 and stays 2, while -15000 gives -1 with remainder
  // -5000 and, being odd, becomes -2.
  std::int64_t q = cy / kCyScale;
  const std::int64_t rem = cy % kCyScale;
  const bool odd = (q % 2) != 0;
  if (rem > kCyScale / 2 || (rem == kCyScale / 2 && odd)) ++q;
  if (rem < -kCyScale / 2 || (rem == -kCyScale / 2 && odd)) --q;
  return q;
}

// Whole-number real to T; false when outside T's range.
template <class T>
bool RealToInteger(double whole, T* out) {
  const double lower = static_cast<double>(std::numeric_limits<T>::min());
  // The bound is one past the maximum, a power of two that a double holds exactly. The maximum of
  // a 64-bit type would itself round up to that power, and a <= test would then let an
  // unrepresentable value through to the cast.
  const double upperExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused as
  // well.
  if (!(whole >= lower && whole < upperExclusive)) return false;
  *out = static_cast<T>(whole);
  return true;
}

// Converts to an integer type with a range check chosen by kind; out is written only on success.
template <class T>
HRESULT ToInteger(const Number& n, T* out) {
  switch (n.kind) {
    case Kind::kSigned:
      if (!std::in_range<T>(n.i)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.i);
      return S_OK;
    case Kind::kUnsigned:
      if (!std::in_range<T>(n.u)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.u);
      return S_OK;
    // Has no range check: VARIANT_TRUE is -1 and becomes 255 in a BYTE or 65535 in a USHORT, where
    // a VT_I2 of -1 would overflow.
    case Kind::kBool:
      *out = static_cast<T>(n.i);
      return S_OK;
    case Kind::kCurrency: {
      const std::int64_t whole = CurrencyToInteger(n.i);
      if (!std::in_range<T>(whole)) return DISP_E_OVERFLOW;
      *out = static_cast<T>(whole);
      return S_OK;
    }
    case Kind::kReal: {
      double whole = 0;
      // Rounding comes before the range check, so for a BYTE 255.4 gives 255 while 255.5 rounds to
      // 256 and overflows.
      if (!RoundHalfEven(n.d, &whole) || !RealToInteger(whole, out)) return DISP_E_OVERFLOW;
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

// Cannot fail, but integers beyond 2^53 may lose their lowest digits.
double ToDouble(const Number& n) {
  switch (n.kind) {
    case Kind::kSigned:
    case Kind::kBool:
      return static_cast<double>(n.i);
    case Kind::kUnsigned:
      return static_cast<double>(n.u);
    case Kind::kCurrency:
      return static_cast<double>(n.i) / kCyScale;
    case Kind::kReal:
      return n.d;
  }
  return 0;
}

HRESULT ToCurrency(const Number& n, std::int64_t* out) {
  // The largest whole amount that can still be scaled, 922337203685477. The limit is tested before
  // multiplying, because signed overflow would be undefined behaviour.
  constexpr std::int64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / kCyScale;
  switch (n.kind) {
    case Kind::kCurrency:
      *out = n.i;
      return S_OK;
    case Kind::kSigned:
    case Kind::kBool:
      if (n.i > kMaxWhole || n.i < -kMaxWhole) return DISP_E_OVERFLOW;
      *out = n.i * kCyScale;
      return S_OK;
    case Kind::kUnsigned:
      if (n.u > static_cast<std::uint64_t>(kMaxWhole)) return DISP_E_OVERFLOW;
      *out = static_cast<std::int64_t>(n.u) * kCyScale;
      return S_OK;
    case Kind::kReal: {
      double whole = 0;
      // Scales first and rounds afterwards, which keeps four decimals: 1.23456 becomes about
      // 12345.6 and is stored as 12346.
      if (!RoundHalfEven(n.d * kCyScale, &whole) || !RealToInteger(whole, out)) {
        return DISP_E_OVERFLOW;
      }
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

bool IsZero(const Number& n) {
  switch (n.kind) {
    case Kind::kUnsigned:
      return n.u == 0;
    case Kind::kReal:
      return n.d == 0;
    // Signed, boolean and currency values all live in i. Currency is tested in its scaled form, so
    // 0.0001 is not zero.
    default:
      return n.i == 0;
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The BSTR as ASCII with surrounding white space removed; false for other characters.
bool AsciiText(BSTR s, std::string* out) {
  const UINT len = SysStringLen(s);
  std::string text;
  text.reserve(len);
  for (UINT k = 0; k < len; ++k) {
    // A null inside the text must be refused here, since strtod_l would later stop at it and
    // ignore the rest.
    if (s[k] == 0 || s[k] > 0x7F) return false;
    text.push_back(static_cast<char>(s[k]));
  }
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  *out = text.substr(b, e - b);
  return true;
}

// [+|-] digits [. digits] [(e|E) [+|-] digits], at least one mantissa digit. integral tells
// whether there is neither a fraction nor an exponent.
bool IsNumberSyntax(const std::string& t, bool* integral) {
  // This check runs ahead of strtod_l, which by itself would also take hexadecimal, "inf" and
  // "nan" or stop quietly at trailing characters. ".5" and "5." pass; ".", "1e" and "1 2" do not.
  std::size_t k = 0;
  const std::size_t n = t.size();
  if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
  std::size_t digits = 0;
  while (k < n && IsDigit(t[k])) ++k, ++digits;
  *integral = true;
  if (k < n && t[k] == '.') {
    *integral = false;
    ++k;
    while (k < n && IsDigit(t[k])) ++k, ++digits;
  }
  if (digits == 0) return false;
  if (k < n && (t[k] == 'e' || t[k] == 'E')) {
    *integral = false;
    ++k;
    if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t expDigits = 0;
    while (k < n && IsDigit(t[k])) ++k, ++expDigits;
    if (expDigits == 0) return false;
  }
  return k == n;
}

locale_t ClassicLocale() {
  // Created on the first call and kept for the life of the process. Parsing with it keeps '.' as
  // the decimal point whatever setlocale has chosen.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

// Exact parse of a whole number; false when it does not fit 64 bits.
bool ParseWhole(const std::string& t, Number* n) {
  // from_chars accepts a minus but no plus, so a plus is skipped. Reading t[0] relies on
  // IsNumberSyntax having found at least one digit.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const char* last = t.data() + t.size();
  if (*first == '-') {
    std::int64_t v = 0;
    if (std::from_chars(first, last, v).ec != std::errc()) return false;
    *n = Signed(v);
    return true;
  }
  // Parsing as unsigned covers the upper half of the 64-bit range. A result that also fits the
  // signed type is stored as signed; 9223372036854775808 is the first to become unsigned.
  std::uint64_t v = 0;
  if (std::from_chars(first, last, v).ec != std::errc()) return false;
  *n = v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
           ? Signed(static_cast<std::int64_t>(v))
           : Unsigned(v);
  return true;
}

HRESULT ParseNumber(BSTR s, Number* n) {
  std::string t;
  bool integral = false;
  if (!AsciiText(s, &t) || !IsNumberSyntax(t, &integral)) return DISP_E_TYPEMISMATCH;
  // Whole numbers take the exact path. One too long for 64 bits falls through and is read as a
  // real, so it can still convert to VT_R8.
  if (integral && ParseWhole(t, n)) return S_OK;
  const double v = strtod_l(t.c_str(), nullptr, ClassicLocale());
  // strtod_l reports a magnitude beyond double, such as "1e400", as infinity.
  if (std::isinf(v)) return DISP_E_OVERFLOW;
  *n = Real(v);
  return S_OK;
}

bool EqualsNoCase(BSTR s, const char* word) {
  const UINT len = SysStringLen(s);
  UINT k = 0;
  for (; word[k]; ++k) {
    if (k >= len) return false;
    // Folds ASCII letters only, so the result does not depend on a locale.
    const char16_t c = s[k] >= u'A' && s[k] <= u'Z' ? s[k] - u'A' + u'a' : s[k];
    const char w = word[k] >= 'A' && word[k] <= 'Z' ? word[k] - 'A' + 'a' : word[k];
    if (c != static_cast<char16_t>(w)) return false;
  }
  // Both must end together: "Truex" fails here and "Tru" fails in the loop. White space is not
  // trimmed.
  return k == len;
}

// Widens a VARIANT's value to a Number. A text is parsed, VT_EMPTY counts as zero, and types
// without a numeric value, VT_NULL among them, are a mismatch.
HRESULT ReadNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_EMPTY:
      *n = Signed(0);
      return S_OK;
    case VT_I1:
      *n = Signed(static_cast<signed char>(v.cVal));
      return S_OK;
    case VT_I2:
      *n = Signed(v.iVal);
      return S_OK;
    case VT_I4:
    case VT_INT:
      *n = Signed(v.lVal);
      return S_OK;
    case VT_I8:
      *n = Signed(v.llVal);
      return S_OK;
    case VT_UI1:
      *n = Unsigned(v.bVal);
      return S_OK;
    case VT_UI2:
      *n = Unsigned(v.uiVal);
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      *n = Unsigned(v.ulVal);
      return S_OK;
    case VT_UI8:
      *n = Unsigned(v.ullVal);
      return S_OK;
    case VT_R4:
      *n = Real(v.fltVal);
      return S_OK;
    case VT_R8:
      *n = Real(v.dblVal);
      return S_OK;
    case VT_DATE:
      *n = Real(v.date);
      return S_OK;
    case VT_CY:
      *n = {Kind::kCurrency, v.cyVal.int64, 0, 0};
      return S_OK;
    case VT_BOOL:
      *n = {Kind::kBool, v.boolVal, 0, 0};
      return S_OK;
    case VT_BSTR:
      return ParseNumber(v.bstrVal, n);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

template <class T>
HRESULT StoreInteger(const Number& n, T* field) {
  // Goes through a local so that the VARIANT's field stays untouched when the conversion
  // overflows.
  T value{};
  const HRESULT hr = ToInteger(n, &value);
  if (SUCCEEDED(hr)) *field = value;
  return hr;
}

HRESULT WriteNumber(const Number& n, VARTYPE vt, VARIANT* out) {
  switch (vt) {
    case VT_I1: {
      // std::in_range, which ToInteger uses, does not accept plain char, so the value goes through
      // signed char.
      signed char c = 0;
      const HRESULT hr = ToInteger(n, &c);
      if (SUCCEEDED(hr)) out->cVal = static_cast<CHAR>(c);
      return hr;
    }
    case VT_I2:
      return StoreInteger(n, &out->iVal);
    case VT_I4:
    case VT_INT:
      return StoreInteger(n, &out->lVal);
    case VT_I8:
      return StoreInteger(n, &out->llVal);
    case VT_UI1:
      return StoreInteger(n, &out->bVal);
    case VT_UI2:
      return StoreInteger(n, &out->uiVal);
    case VT_UI4:
    case VT_UINT:
      return StoreInteger(n, &out->ulVal);
    case VT_UI8:
      return StoreInteger(n, &out->ullVal);
    case VT_R4: {
      const double d = ToDouble(n);
      // Checked while still a double, because converting an out-of-range value to float is
      // undefined behaviour.
      if (d < -FLT_MAX || d > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_R8:
      out->dblVal = ToDouble(n);
      return S_OK;
    case VT_DATE: {
      const double d = ToDouble(n);
      // The limits lie a full day outside the two constants and are exclusive, leaving room for a
      // time of day: 2958465.75 is accepted and 2958466.0 overflows.
      if (d <= kDateMin - 1.0 || d >= kDateMax + 1.0) return DISP_E_OVERFLOW;
      out->date = d;
      return S_OK;
    }
    case VT_CY:
      return ToCurrency(n, &out->cyVal.int64);
    case VT_BOOL:
      out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

template <class T>
std::string IntegerText(T v) {
  // The longest 64-bit integer takes 20 characters. to_chars writes no terminator, so the length
  // comes from r.ptr.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Up to `digits` significant digits; exponent form ("1.5E+20", "1E-7") as %G chooses it.
std::string RealText(double v, int digits) {
  // Also covers negative zero, which would otherwise print as "-0".
  if (v == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::string text(buf, r.ptr);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  // to_chars writes at least two exponent digits. For "1e-07" k starts at the '0', moves on to the
  // '7', and the result is "1E-7"; the loop always leaves one digit.
  std::size_t k = e + 2;  // past the exponent sign
  while (k + 1 < text.size() && text[k] == '0') ++k;
  return text.substr(0, e) + "E" + text[e + 1] + text.substr(k);
}

std::string CurrencyText(std::int64_t cy) {
  const bool negative = cy < 0;
  // Negates in unsigned arithmetic, because the smallest 64-bit value has no positive signed
  // counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cy) : static_cast<std::uint64_t>(cy);
  // The sign is written separately since the whole part may be zero: -5000 becomes "-0.5".
  std::string text = (negative ? "-" : "") + IntegerText(magnitude / kCyScale);
  // Adding the scale keeps the leading zeros. For 120500 the remainder 500 becomes 10500, dropping
  // the first digit leaves "0500", trimming leaves "05", and the text is "12.05".
  std::string fraction = IntegerText(magnitude % kCyScale + kCyScale).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Produces the ASCII text that ToBstr widens. Types whose text differs from a plain integer have
// their own case; the rest go through ReadNumber.
HRESULT FormatValue(const VARIANT& v, USHORT flags, std::string* out) {
  switch (v.vt) {
    case VT_EMPTY:
      out->clear();
      return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        *out = v.boolVal ? "True" : "False";
      } else {
        *out = IntegerText(v.boolVal);
      }
      return S_OK;
    case VT_R4:
      *out = RealText(v.fltVal, 7);
      return S_OK;
    case VT_R8:
      *out = RealText(v.dblVal, 15);
      return S_OK;
    case VT_CY:
      *out = CurrencyText(v.cyVal.int64);
      return S_OK;
    default: {
      Number n;
      // ReadNumber would accept a date as a real, so it is refused first. Reals, currency and
      // booleans were handled above, which leaves only the signed and unsigned kinds.
      if (v.vt == VT_DATE || FAILED(ReadNumber(v, &n))) return DISP_E_TYPEMISMATCH;
      *out = n.kind == Kind::kUnsigned ? IntegerText(n.u) : IntegerText(n.i);
      return S_OK;
    }
  }
}

HRESULT ToBstr(const VARIANT& v, USHORT flags, VARIANT* out) {
  std::string text;
  const HRESULT hr = FormatValue(v, flags, &text);
  if (FAILED(hr)) return hr;
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  // FormatValue yields ASCII only, so each char maps to one OLECHAR.
  for (std::size_t k = 0; k < text.size(); ++k) b[k] = static_cast<OLECHAR>(text[k]);
  out->bstrVal = b;
  return S_OK;
}

HRESULT BstrToBool(BSTR s, VARIANT* out) {
  // The words are tried before numbers, whatever the flags. Other text must parse as a number:
  // "0.0" is false and "2" is true.
  if (EqualsNoCase(s, "True") || EqualsNoCase(s, "False")) {
    out->boolVal = EqualsNoCase(s, "True") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  Number n;
  const HRESULT hr = ParseNumber(s, &n);
  if (SUCCEEDED(hr)) out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT* out) {
  if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  out->punkVal = nullptr;
  // A null interface converts to a null one of the new type; there is no object to query.
  if (!v.punkVal) return S_OK;
  void* p = nullptr;
  const HRESULT hr = v.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  // A missing interface is reported as a failed conversion; other errors from the object pass
  // through unchanged.
  if (hr == E_NOINTERFACE) return DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  // byref shares its slot with punkVal and pdispVal. The reference QueryInterface added now
  // belongs to out.
  out->byref = p;
  return S_OK;
}

// Asked about both the source and the target. Convert handles interface targets before it asks, so
// those two types matter here only as sources.
bool HasNoConversion(VARTYPE vt) {
  return (vt & (VT_ARRAY | VT_BYREF)) || vt == VT_ERROR || vt == VT_DECIMAL ||
         vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_NULL;
}

// src is not by-reference; out is VT_EMPTY and receives vt only on success.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out) {
  // Comes first so that types without conversions, such as arrays, decimals and VT_NULL, can still
  // be copied to their own type.
  if (src.vt == vt) return VariantCopy(out, &src);
  if (vt == VT_EMPTY) return src.vt == VT_NULL ? DISP_E_TYPEMISMATCH : S_OK;
  HRESULT hr;
  // Has to precede the HasNoConversion test, which would refuse every interface target.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    hr = ToInterface(src, vt, out);
  } else if (HasNoConversion(vt) || HasNoConversion(src.vt) ||
             (vt == VT_DATE && src.vt == VT_BSTR)) {
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_BSTR) {
    hr = ToBstr(src, flags, out);
  } else if (vt == VT_BOOL && src.vt == VT_BSTR) {
    hr = BstrToBool(src.bstrVal, out);
  } else {
    Number n;
    hr = ReadNumber(src, &n);
    if (SUCCEEDED(hr)) hr = WriteNumber(n, vt, out);
  }
  if (SUCCEEDED(hr)) out->vt = vt;
  return hr;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID /*lcid*/,
                            USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(vt) || !IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // The result is built apart from the destination, which allows pvargDest to equal pvarSrc and
  // leaves it unchanged when the conversion fails.
  VARIANT result;
  VariantInit(&result);
  HRESULT hr;
  // The types are compared with their flags, so a by-reference source asked for its own type
  // copies the pointer, not the value.
  if (pvarSrc->vt == vt) {
    hr = VariantCopy(&result, pvarSrc);
  } else if (pvarSrc->vt & VT_BYREF) {
    VARIANT value;
    VariantInit(&value);
    hr = VariantCopyInd(&value, pvarSrc);
    if (SUCCEEDED(hr)) hr = Convert(value, wFlags, vt, &result);
    // value is an owning copy and is freed whether or not the conversion worked; if the copy
    // failed it is still VT_EMPTY.
    VariantClear(&value);
  } else {
    hr = Convert(*pvarSrc, wFlags, vt, &result);
  }
  if (FAILED(hr)) return hr;
  // Cleared only after the conversion, since the source may be the destination itself. The
  // assignment below then hands over ownership, so result is not cleared on success.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  // The locale passed has no effect, because the Ex form ignores its LCID.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
