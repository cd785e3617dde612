// Reads arbitrary text as the documents the library's objects are handed: the profile's
// connection and measurement settings through the settings objects' ReadXmlBstr, and the
// driver's property document the diagnostics page shows. The first byte chooses. A document
// the objects refuse must leave what they write unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriverCtrls/ccomocmmsettings.h"
#include "localisers/QuorinOcmmDriverCtrls/cdiagnosticsdialog.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/ccombstr.h"

namespace {

template <class Object>
void ReadInto(const std::u16string& text) {
  CComObject<Object>* object = nullptr;
  if (FAILED(CComObject<Object>::CreateInstance(&object))) std::abort();
  CComPtr<IXmlBstrSerializable> hold(object);
  CComBSTR before, after;
  if (object->WriteXmlBstr(&before) != S_OK) std::abort();
  const HRESULT hr = object->ReadXmlBstr(CComBSTR(text.c_str()));
  if (hr != S_OK && hr != E_FAIL) std::abort();
  if (object->WriteXmlBstr(&after) != S_OK) std::abort();
  if (hr == E_FAIL && std::u16string(before, SysStringLen(before)) !=
                          std::u16string(after, SysStringLen(after))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::u16string text = platform::Utf8ToUtf16(bytes);
  switch (data[0] % 3) {
    case 0:
      ReadInto<CCoMOcmmConnectionSettings>(text);
      break;
    case 1:
      ReadInto<CCoMOcmmMeasurementSettings>(text);
      break;
    default:
      try {
        ReadDiagnosticsTexts(MString(text.c_str()));
      } catch (const MException&) {
      }
      break;
  }
  return 0;
}
