// The connection settings object's ReadXmlBstr on any text: it never crashes, and a document
// it refuses leaves what it wrote before unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/ccombstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComObject<CCoMKeskDConnSettings>* object = nullptr;
  if (FAILED(CComObject<CCoMKeskDConnSettings>::CreateInstance(&object))) return 0;
  object->AddRef();
  CComBSTR before, after;
  object->WriteXmlBstr(&before);
  const std::u16string text =
      platform::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  if (FAILED(object->ReadXmlBstr(CComBSTR(text.c_str())))) {
    object->WriteXmlBstr(&after);
    if (MString::FromBSTR(before) != MString::FromBSTR(after)) std::abort();
  }
  object->Release();
  return 0;
}
