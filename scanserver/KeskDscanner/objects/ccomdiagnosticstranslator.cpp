#include "scanserver/KeskDscanner/objects/ccomdiagnosticstranslator.h"

#include <array>
#include <string>

#include "platform/oleaut/bstr.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

const platform::ClassRegistration kDiagnosticsTranslatorRegistration = {
    &CLSID_CoMDiagnosticsTranslator,
    u"Quorin.KeskDscanner.DiagnosticsTranslator.3",
    u"Quorin.KeskDscanner.DiagnosticsTranslator",
    u"CoMDiagnosticsTranslator Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

// The longest text loaded, terminating zero included.
constexpr int kTextCapacity = 4096;

HMODULE ModuleOfThisCode() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

// The number of elements of a dimension counted from 1, 0 when it cannot be read. The bounds
// wrap modulo 2^32 like the upper bound itself, so any lower bound gives the exact count.
ULONG ElementCount(const cSafeArrayAccessor& accessor, UINT dimension) {
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(accessor.GetBounds(dimension, &lower, &upper))) return 0;
  return static_cast<ULONG>(upper) - static_cast<ULONG>(lower) + 1;
}

// Appends a space and each string of the array's first dimension to text; nothing for an array
// with an empty dimension, which holds no elements.
HRESULT AppendArguments(const VARIANT& args, std::u16string& text) {
  cSafeArrayAccessor accessor(args);
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = accessor.GetBounds(1, &lower, &upper);
  if (FAILED(hr)) return hr;
  UINT dimensions = 0;
  accessor.GetDim(&dimensions);
  ULONG count = ElementCount(accessor, 1);
  for (UINT d = 2; d <= dimensions; ++d) {
    if (ElementCount(accessor, d) == 0) count = 0;
  }
  void* data = nullptr;
  hr = accessor.AccessData(&data);
  if (FAILED(hr)) return hr;
  VARTYPE vt = VT_EMPTY;
  accessor.GetVartype(&vt);
  for (ULONG i = 0; i < count; ++i) {
    text += u' ';
    BSTR element = nullptr;
    if (vt == VT_BSTR) {
      element = static_cast<BSTR*>(data)[i];
    } else if (vt == VT_VARIANT) {
      const VARIANT& item = static_cast<VARIANT*>(data)[i];
      if (item.vt == VT_BSTR) element = item.bstrVal;
    }
    if (element) text.append(element, SysStringLen(element));
  }
  return accessor.UnaccessData();
}

}  // namespace

CCoMDiagnosticsTranslator::CCoMDiagnosticsTranslator() : m_resourceInstance(ModuleOfThisCode()) {}

HRESULT CCoMDiagnosticsTranslator::Initialise(BSTR /*languageName*/) {
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMDiagnosticsTranslator::Initialise()"),
                     _T("CoMDiagnosticsTranslator"), 68);
  return S_OK;
}

HRESULT CCoMDiagnosticsTranslator::Translate(LONG stringId, VARIANT args, LONG /*errorCode*/,
                                             VARIANT /*errorArgs*/, BSTR /*extraInfo*/,
                                             BSTR* translatedString) {
  std::array<char16_t, kTextCapacity> buffer{};
  const int length = LoadStringW(m_resourceInstance, static_cast<UINT>(stringId), buffer.data(),
                                 kTextCapacity);
  if (length <= 0) return E_FAIL;
  std::u16string text(buffer.data(), static_cast<std::size_t>(length));
  if (args.vt != VT_EMPTY) {
    HRESULT hr = AppendArguments(args, text);
    if (FAILED(hr)) return hr;
  }
  if (translatedString) {
    BSTR result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!result) return E_OUTOFMEMORY;
    SysFreeString(*translatedString);
    *translatedString = result;
  }
  return S_OK;
}
