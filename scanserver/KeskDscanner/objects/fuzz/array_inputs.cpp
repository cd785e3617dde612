// Hands the diagnostics translator argument arrays built from the input: any declared variant
// type, element type, dimension count, bounds and elements (texts, variants of texts or numbers,
// plain numbers). A translation either fails or gives a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/oleaut/bstr.h"
#include "platform/oleaut/safearray.h"
#include "scanserver/KeskDscanner/objects/ccomdiagnosticstranslator.h"

namespace {

// Reads past the end give zeros, so an input of any length, even an empty one, builds a complete
// test case.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  std::uint8_t u8() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  std::int32_t i32() {
    return static_cast<std::int32_t>(u8() | (u8() << 8) | (u8() << 16) |
                                     (std::uint32_t{u8()} << 24));
  }
  // Up to 7 arbitrary UTF-16 units, nulls and unpaired surrogates included, since the length is
  // passed explicitly. The caller owns the new BSTR.
  BSTR Text() {
    std::u16string s;
    for (int len = u8() % 8; len > 0; --len) s.push_back(static_cast<char16_t>(u8() | u8() << 8));
    return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

constexpr VARTYPE kElementTypes[] = {VT_BSTR, VT_VARIANT, VT_UI1, VT_I4, VT_R8};

// Treats the elements as one flat run, whatever the dimensions. VT_I4 and VT_R8 elements keep the
// zeros SafeArrayCreate gave them. Texts stored here belong to the array, which frees them when
// destroyed.
void Fill(Reader& in, SAFEARRAY* array, VARTYPE vt, ULONG count) {
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) std::abort();
  for (ULONG i = 0; i < count; ++i) {
    if (vt == VT_BSTR) {
      static_cast<BSTR*>(data)[i] = in.Text();
    } else if (vt == VT_VARIANT) {
      VARIANT& item = static_cast<VARIANT*>(data)[i];
      if (in.u8() % 2 == 0) {
        item.vt = VT_BSTR;
        item.bstrVal = in.Text();
      } else {
        item.vt = VT_I4;
        item.lVal = in.i32();
      }
    } else if (vt == VT_UI1) {
      static_cast<std::uint8_t*>(data)[i] = in.u8();
    }
  }
  SafeArrayUnaccessData(array);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const LONG stringId = in.u8() % 400;
  const VARTYPE vt = kElementTypes[in.u8() % std::size(kElementTypes)];
  const UINT dimensions = 1 + in.u8() % 2;
  SAFEARRAYBOUND bounds[2];
  ULONG count = 1;
  for (UINT d = 0; d < dimensions; ++d) {
    bounds[d].cElements = in.u8() % 9;
    bounds[d].lLbound = in.i32();
    // Each dimension has 0 to 8 elements, so count is at most 64; 3 by 4 gives 12, and a single
    // empty dimension gives 0.
    count *= bounds[d].cElements;
  }
  SAFEARRAY* array = SafeArrayCreate(vt, dimensions, bounds);
  if (!array) std::abort();
  Fill(in, array, vt, count);
  // The variant may declare the array, another element type, a reference, no array or a null one.
  VARIANT args;
  VariantInit(&args);
  args.parray = array;
  // Only args changes here; the local array pointer still owns the array, also in the case that
  // sets parray to null.
  switch (in.u8() % 5) {
    case 0: args.vt = static_cast<VARTYPE>(VT_ARRAY | vt); break;
    case 1: args.vt = static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | vt); break;
    case 2: args.vt = static_cast<VARTYPE>(VT_ARRAY | (vt == VT_BSTR ? VT_VARIANT : VT_BSTR)); break;
    case 3: args.vt = VT_I4; break;
    default: args.vt = static_cast<VARTYPE>(VT_ARRAY | vt); args.parray = nullptr; break;
  }
  CComPtr<DICoMDiagnosticsTranslator> translator;
  if (FAILED(CCoMDiagnosticsTranslator::CreateInstance(&translator))) std::abort();
  VARIANT empty;
  VariantInit(&empty);
  BSTR out = nullptr;
  // Failure is an accepted result, but success without a text breaks the translator's contract,
  // and the abort makes the fuzzer record the input.
  if (SUCCEEDED(translator->Translate(stringId, args, 0, empty, nullptr, &out)) && !out) {
    std::abort();
  }
  SysFreeString(out);
  // Destroyed through the local pointer and not by clearing args, whose declared type may not
  // match what it holds. This also frees the texts and variants from Fill.
  SafeArrayDestroy(array);
  return 0;
}
