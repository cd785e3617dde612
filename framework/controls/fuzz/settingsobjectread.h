// For the control libraries' settings-object fuzz targets: the input after its first byte (which
// chooses the document) as text, and the check every settings object must pass. ReadXmlBstr
// answers S_OK or E_FAIL, and a document the object refuses leaves what it writes unchanged;
// anything else stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/interfaces/quorinctrls.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"

namespace settings_object_fuzz {

inline std::u16string DocumentText(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  return platform::Utf8ToUtf16(bytes);
}

// A new Object reads text through its ReadXmlBstr.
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

}  // namespace settings_object_fuzz
