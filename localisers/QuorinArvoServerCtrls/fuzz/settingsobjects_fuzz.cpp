// Reads arbitrary text as the documents the library's objects are handed: the driver's property
// document the diagnostics page shows (first byte 0 modulo 3), and the profile's connection (1)
// and measurement (2) settings through the settings objects' ReadXmlBstr. A document the
// objects refuse must leave what they write unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/driverfw/mcommonproperties.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"
#include "localisers/QuorinArvoServerCtrls/ccomarvosettings.h"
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
      try {
        MArvoDriverProperties driver;
        MArvoDeviceProperties device;
        MPropertiesHelper::ReadXML(MString(text.c_str()), driver, &device);
        ArvoCalibrationDateText(device.date);
      } catch (const MException&) {
      }
      break;
    case 1:
      ReadInto<CCoMArvoConnectionSettings>(text);
      break;
    default:
      ReadInto<CCoMArvoMeasurementSettings>(text);
      break;
  }
  return 0;
}
