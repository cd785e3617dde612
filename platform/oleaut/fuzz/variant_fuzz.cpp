// Decodes the input into operations on SAFEARRAYs (creation with arbitrary bounds, element
// puts and gets with arbitrary indices, locks, redim, copy) and VariantChangeType between
// arbitrary types and values, checking results against a model and reference counts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"

namespace {

// Unlike assert, this stays active when NDEBUG is defined. The do-while makes it one statement, so
// it can follow an if without braces.
#define CHECK(cond)       \
  do {                    \
    if (!(cond)) abort(); \
  } while (0)

// Turns the input bytes into values. Reading past the end yields zeros and not an error, so input
// of any length decodes to complete operations.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  std::uint8_t u8() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  std::uint32_t u32() { return u8() | (u8() << 8) | (u8() << 16) | (std::uint32_t{u8()} << 24); }
  std::uint64_t u64() { return u32() | (std::uint64_t{u32()} << 32); }
  std::u16string text() {
    // Characters for numbers, hexadecimal prefixes, separators and the words true and false, so
    // that many texts come close to something convertible.
    static const char alphabet[] = "0123456789+-.eE ,\ttTrRuUeEfFaAlLsSxX&H";
    std::u16string s;
    const int len = u8() % 24;
    for (int k = 0; k < len; ++k) {
      const std::uint8_t c = u8();
      // Bytes from 0xF0 up, 16 of the 256, bring in an arbitrary code unit, which may be NUL or a
      // lone surrogate. The "- 1" keeps the alphabet's own terminator out of the choice.
      s.push_back(c < 0xF0 ? static_cast<char16_t>(alphabet[c % (sizeof alphabet - 1)])
                           : static_cast<char16_t>(u32() & 0xFFFF));
    }
    return s;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

// Counts references but never deletes itself, so a surplus Release shows up as a wrong count and
// not as a freed object. The initial 1 belongs to the fuzzer.
class Object : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
};

Object g_object;
alignas(16) unsigned char g_zeros[32];

BSTR MakeBstr(const std::u16string& s) {
  BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  CHECK(b && SysStringLen(b) == s.size() && b[s.size()] == 0);
  return b;
}

// A null string matches only another null, so a null that turns into an allocated empty string is
// caught.
bool SameBstr(BSTR a, BSTR b) {
  if (!a || !b) return a == b;
  return SysStringByteLen(a) == SysStringByteLen(b) && std::memcmp(a, b, SysStringByteLen(a)) == 0;
}

constexpr VARTYPE kArrayTypes[] = {VT_UI1, VT_I2, VT_I4, VT_R8, VT_BSTR, VT_VARIANT, VT_UNKNOWN};
constexpr VARTYPE kScalarTypes[] = {VT_EMPTY, VT_NULL, VT_I1,  VT_UI1,  VT_I2,   VT_UI2,
                                    VT_I4,    VT_UI4,  VT_I8,  VT_UI8,  VT_INT,  VT_UINT,
                                    VT_R4,    VT_R8,   VT_CY,  VT_DATE, VT_BOOL, VT_BSTR,
                                    VT_ERROR, VT_UNKNOWN, VT_DISPATCH};

// An array together with the model it is checked against. A null psa means the slot is empty, and
// the operations on an existing array skip it.
struct Slot {
  SAFEARRAY* psa = nullptr;
  VARTYPE vt = VT_EMPTY;
  std::vector<SAFEARRAYBOUND> bounds;  // leftmost dimension first
};

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2: return 2;
    case VT_I4: return 4;
    case VT_VARIANT: return sizeof(VARIANT);
    // Covers VT_R8 and the pointer types VT_BSTR and VT_UNKNOWN, which assumes 8-byte pointers.
    default: return 8;
  }
}

void CheckBounds(const Slot& s) {
  CHECK(SafeArrayGetDim(s.psa) == s.bounds.size());
  // The API numbers dimensions from 1, the model from 0, hence d - 1.
  for (UINT d = 1; d <= s.bounds.size(); ++d) {
    LONG lb = 0;
    LONG ub = 0;
    CHECK(SafeArrayGetLBound(s.psa, d, &lb) == S_OK && lb == s.bounds[d - 1].lLbound);
    CHECK(SafeArrayGetUBound(s.psa, d, &ub) == S_OK);
    // With lower bound -2 and 3 elements the upper bound is 0; with no elements it is -3, one
    // below the lower bound. The 64-bit sum avoids signed overflow for extreme bounds.
    CHECK(ub == static_cast<LONG>(std::int64_t{lb} + s.bounds[d - 1].cElements - 1));
  }
  LONG ignored;
  CHECK(SafeArrayGetLBound(s.psa, 0, &ignored) == DISP_E_BADINDEX);
  CHECK(SafeArrayGetUBound(s.psa, static_cast<UINT>(s.bounds.size() + 1), &ignored) ==
        DISP_E_BADINDEX);
}

void Destroy(Slot& s) {
  // Destroying a locked array fails, so this also checks that the operations left no lock behind.
  if (s.psa) CHECK(SafeArrayDestroy(s.psa) == S_OK);
  s = Slot{};
}

void OpCreate(Reader& r, Slot& s) {
  Destroy(s);
  const VARTYPE vt = kArrayTypes[r.u8() % std::size(kArrayTypes)];
  const UINT dims = 1 + r.u8() % 3;
  std::vector<SAFEARRAYBOUND> bounds(dims);
  // Three counts of up to 32 bits multiply to almost 96 bits, which would wrap in 64 bits and make
  // a huge array look small.
  unsigned __int128 cells = 1;
  for (auto& b : bounds) {
    const std::uint8_t mode = r.u8();
    // Bit 0x80 asks for an arbitrary count and bit 0x40 for an arbitrary lower bound; otherwise
    // counts are 0 to 5 and lower bounds -2 to 2. Mode 0x07 gives 7 % 6 = 1 element from 7 % 5 - 2
    // = 0.
    b.cElements = (mode & 0x80) ? r.u32() : mode % 6;
    b.lLbound = (mode & 0x40) ? static_cast<LONG>(r.u32()) : static_cast<LONG>(mode % 5) - 2;
    cells *= b.cElements;
  }
  const unsigned __int128 bytes = cells * ElementSize(vt);
  std::vector<SAFEARRAYBOUND> stored(bounds);
  // Above this size creation has to be refused. A zero count in one dimension makes the product 0,
  // so such an array must be created however large the others are.
  if (bytes > 0x7FFFFFFF) {
    CHECK(SafeArrayCreate(vt, dims, stored.data()) == nullptr);
    return;
  }
  // Sizes in between are not tried, which keeps memory use and run time small; the slot stays
  // empty.
  if (bytes > 4096) return;
  s.psa = SafeArrayCreate(vt, dims, stored.data());
  CHECK(s.psa != nullptr);
  s.vt = vt;
  s.bounds = bounds;
  VARTYPE got = VT_EMPTY;
  CHECK(SafeArrayGetVartype(s.psa, &got) == S_OK && got == vt);
  CHECK(SafeArrayGetElemsize(s.psa) == ElementSize(vt));
  CheckBounds(s);
}

// Indices inside or (sometimes) outside the bounds; tells whether all are inside.
bool PickIndices(Reader& r, const Slot& s, std::vector<LONG>* indices) {
  bool valid = true;
  indices->clear();
  for (const auto& b : s.bounds) {
    const std::uint8_t mode = r.u8();
    LONG index;
    if (mode < 0xE0 && b.cElements > 0) {
      // With lower bound -2 and 3 elements, a drawn 7 gives 7 % 3 = 1 and so index -1.
      index = static_cast<LONG>(b.lLbound + std::int64_t{r.u32() % b.cElements});
    } else {
      index = static_cast<LONG>(r.u32());
    }
    // Judged from the index itself, because an arbitrary one may happen to fall inside. The
    // difference needs 64 bits: the largest LONG minus a negative bound does not fit in a LONG.
    const std::int64_t rel = std::int64_t{index} - b.lLbound;
    valid = valid && rel >= 0 && rel < std::int64_t{b.cElements};
    indices->push_back(index);
  }
  return valid;
}

// Puts a value and reads it back at the same place. Both calls must agree with the model on
// whether the indices are valid, and the values are compared only when they are.
void OpPutGet(Reader& r, Slot& s) {
  if (!s.psa) return;
  std::vector<LONG> idx;
  const bool valid = PickIndices(r, s, &idx);
  const HRESULT expected = valid ? S_OK : DISP_E_BADINDEX;
  switch (s.vt) {
    case VT_BSTR: {
      BSTR value = (r.u8() & 1) ? MakeBstr(r.text()) : nullptr;
      // Strings and interface pointers are passed as they are; the other types are passed by
      // address.
      CHECK(SafeArrayPutElement(s.psa, idx.data(), value) == expected);
      BSTR out = nullptr;
      CHECK(SafeArrayGetElement(s.psa, idx.data(), &out) == expected);
      CHECK(!valid || SameBstr(out, value));
      // The element read must be a separate copy, since both strings are freed below.
      CHECK(!out || out != value);
      SysFreeString(out);
      SysFreeString(value);
      break;
    }
    case VT_VARIANT: {
      VARIANT value;
      VariantInit(&value);
      if (r.u8() & 1) {
        value.vt = VT_BSTR;
        value.bstrVal = MakeBstr(r.text());
      } else {
        value.vt = VT_I4;
        value.lVal = static_cast<LONG>(r.u32());
      }
      CHECK(SafeArrayPutElement(s.psa, idx.data(), &value) == expected);
      // Left uninitialised because the get is expected to overwrite it; it is read and cleared
      // only after a valid get.
      VARIANT out;
      CHECK(SafeArrayGetElement(s.psa, idx.data(), &out) == expected);
      if (valid) {
        CHECK(out.vt == value.vt);
        CHECK(value.vt == VT_I4 ? out.lVal == value.lVal : SameBstr(out.bstrVal, value.bstrVal));
        CHECK(VariantClear(&out) == S_OK);
      }
      CHECK(VariantClear(&value) == S_OK);
      break;
    }
    case VT_UNKNOWN: {
      IUnknown* value = (r.u8() & 1) ? &g_object : nullptr;
      CHECK(SafeArrayPutElement(s.psa, idx.data(), value) == expected);
      IUnknown* out = nullptr;
      CHECK(SafeArrayGetElement(s.psa, idx.data(), &out) == expected);
      CHECK(!valid || out == value);
      // The get hands out a reference of its own. The one taken by the put stays with the array
      // until the element is replaced or destroyed.
      if (valid && out) out->Release();
      break;
    }
    default: {
      std::uint64_t value = r.u64();
      CHECK(SafeArrayPutElement(s.psa, idx.data(), &value) == expected);
      std::uint64_t out = 0;
      CHECK(SafeArrayGetElement(s.psa, idx.data(), &out) == expected);
      // Only the element's own bytes count: for VT_I2 that is 2 of the 8 drawn.
      CHECK(!valid || std::memcmp(&out, &value, ElementSize(s.vt)) == 0);
      break;
    }
  }
  CHECK(s.psa->cLocks == 0);
}

// Checks that locks nest: while any of the n is held, destroy and redim are refused, and one
// unlock more than the locks taken is an error. The final bounds check shows that the refused
// redim changed nothing.
void OpLocks(Reader& r, Slot& s) {
  if (!s.psa) return;
  const int n = 1 + r.u8() % 3;
  for (int k = 0; k < n; ++k) CHECK(SafeArrayLock(s.psa) == S_OK);
  CHECK(s.psa->cLocks == static_cast<ULONG>(n));
  CHECK(SafeArrayDestroy(s.psa) == DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound{1, 0};
  CHECK(SafeArrayRedim(s.psa, &bound) == DISP_E_ARRAYISLOCKED);
  for (int k = 0; k < n; ++k) CHECK(SafeArrayUnlock(s.psa) == S_OK);
  CHECK(SafeArrayUnlock(s.psa) == E_UNEXPECTED);
  CheckBounds(s);
}

void OpRedim(Reader& r, Slot& s) {
  if (!s.psa) return;
  SAFEARRAYBOUND bound{r.u8() % 6u, static_cast<LONG>(r.u8() % 5) - 2};
  std::uint64_t cells = bound.cElements;
  // The last dimension is left out because the new bound replaces it. A 2 by 3 VT_I4 array resized
  // to 5 comes to 5 * 2 * 4 = 40 bytes.
  for (std::size_t d = 0; d + 1 < s.bounds.size(); ++d) cells *= s.bounds[d].cElements;
  if (cells * ElementSize(s.vt) > 4096) return;
  CHECK(SafeArrayRedim(s.psa, &bound) == S_OK);
  s.bounds.back() = bound;
  CheckBounds(s);
}

void OpCopy(Slot& s) {
  if (!s.psa) return;
  SAFEARRAY* copy = nullptr;
  CHECK(SafeArrayCopy(s.psa, &copy) == S_OK && copy);
  // Wrapping the copy in a slot gives it the same bounds check and cleanup as an original. Strings
  // shared between the two arrays would be freed twice when both are destroyed.
  Slot c{copy, s.vt, s.bounds};
  CheckBounds(c);
  std::uint64_t cells = 1;
  for (const auto& b : s.bounds) cells *= b.cElements;
  const ULONG size = ElementSize(s.vt);
  for (std::uint64_t i = 0; i < cells; ++i) {
    const char* a = static_cast<const char*>(s.psa->pvData) + i * size;
    const char* b = static_cast<const char*>(copy->pvData) + i * size;
    if (s.vt == VT_BSTR) {
      CHECK(SameBstr(*reinterpret_cast<const BSTR*>(a), *reinterpret_cast<const BSTR*>(b)));
    } else if (s.vt == VT_VARIANT) {
      const auto* va = reinterpret_cast<const VARIANT*>(a);
      const auto* vb = reinterpret_cast<const VARIANT*>(b);
      CHECK(va->vt == vb->vt);
      CHECK(va->vt != VT_BSTR || SameBstr(va->bstrVal, vb->bstrVal));
    } else {
      // For VT_UNKNOWN this compares pointers: the copy refers to the same object, and its extra
      // reference shows in the final count.
      CHECK(std::memcmp(a, b, size) == 0);
    }
  }
  Destroy(c);
}

VARTYPE PickType(Reader& r) {
  const std::uint8_t k = r.u8();
  // Some picks are arbitrary type numbers, including unknown ones and ones with the array or
  // by-reference bits set.
  if (k >= 0xF0) return static_cast<VARTYPE>(r.u32());
  return kScalarTypes[k % std::size(kScalarTypes)];
}

void FillValue(Reader& r, VARTYPE vt, VARIANT* v) {
  VariantInit(v);
  if (vt == VT_BSTR) {
    v->bstrVal = (r.u8() & 0x0F) ? MakeBstr(r.text()) : nullptr;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    v->punkVal = nullptr;  // only IUnknown objects: VT_DISPATCH must not hold one
    if (vt == VT_UNKNOWN && (r.u8() & 1)) {
      g_object.AddRef();
      v->punkVal = &g_object;
    }
  } else if (vt & VT_BYREF) {
    v->byref = g_zeros;  // a null BSTR / interface / array, a VT_EMPTY VARIANT, zero numbers
  } else if (vt & VT_ARRAY) {
    v->parray = nullptr;
  } else {
    v->ullVal = r.u64();
  }
  v->vt = vt;
}

bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

std::size_t IntegerSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I8: case VT_UI8: return 8;
    default: return 4;
  }
}

// Converts a random value to a random type. Success must give exactly the requested type, and
// failure must leave the fresh destination empty.
void OpChangeType(Reader& r) {
  const VARTYPE from = PickType(r);
  const VARTYPE to = PickType(r);
  VARIANT src;
  FillValue(r, from, &src);
  const USHORT flags = r.u8() & VARIANT_ALPHABOOL;
  VARIANT out;
  VariantInit(&out);
  const HRESULT hr = VariantChangeType(&out, &src, flags, to);
  if (SUCCEEDED(hr)) {
    CHECK(out.vt == to);
    // A null string may only come from a source that was itself a string, directly or by
    // reference.
    CHECK(to != VT_BSTR || out.bstrVal || (from & VT_TYPEMASK) == VT_BSTR);
    if (IsInteger(from) && to == VT_BSTR) {
      VARIANT back;
      VariantInit(&back);
      // An integer written as text must read back as the same integer.
      CHECK(VariantChangeType(&back, &out, 0, from) == S_OK);
      // Only the bytes of the integer type are compared, since the source's remaining union bytes
      // hold random input.
      CHECK(back.vt == from && std::memcmp(&back.llVal, &src.llVal, IntegerSize(from)) == 0);
    }
    if (r.u8() & 1) {  // convert the result again, in place
      const VARTYPE next = PickType(r);
      const HRESULT again = VariantChangeType(&out, &out, flags, next);
      // Source and destination are the same variant here, so a failed conversion must not have
      // changed its type.
      CHECK(FAILED(again) ? out.vt == to : out.vt == next);
    }
  } else {
    CHECK(out.vt == VT_EMPTY);
  }
  VariantClear(&out);
  // Clearing may be refused for an arbitrary type number; the variant must then keep its type.
  if (VariantClear(&src) != S_OK) CHECK(src.vt == from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r(data, size);
  Slot slots[3];
  // The cap bounds the run time of long inputs.
  for (int ops = 0; ops < 64 && !r.empty(); ++ops) {
    const std::uint8_t op = r.u8();
    // One byte picks both slot and operation: 0x25 is 37, so 37 % 6 = 1 runs OpPutGet on slot 2 %
    // 3 = 2.
    Slot& s = slots[(op >> 4) % 3];
    switch (op % 6) {
      case 0: OpCreate(r, s); break;
      case 1: OpPutGet(r, s); break;
      case 2: OpLocks(r, s); break;
      case 3: OpRedim(r, s); break;
      case 4: OpCopy(s); break;
      default: OpChangeType(r); break;
    }
  }
  for (Slot& s : slots) Destroy(s);
  // Array elements hold references to the object, so the count can be checked only after the slots
  // are destroyed. Any other value means a leaked or surplus reference.
  CHECK(g_object.refs == 1);
  return 0;
}
