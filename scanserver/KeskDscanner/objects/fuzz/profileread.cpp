// The laser-profile object reading any text (UTF-16, two bytes a unit) as its XML form: a read
// either fails or leaves a profile whose XML form reads back and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/objects/ccomdynamicsettingsprofilekeskd.h"

namespace {

CComObject<CCoMDynamicSettingsProfileKeskD>* NewProfile() {
  CComObject<CCoMDynamicSettingsProfileKeskD>* profile = nullptr;
  if (FAILED(CComObject<CCoMDynamicSettingsProfileKeskD>::CreateInstance(&profile))) std::abort();
  profile->AddRef();
  return profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  BSTR input = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  auto* profile = NewProfile();
  if (SUCCEEDED(profile->Read(input))) {
    BSTR written = nullptr;
    if (FAILED(profile->Write(&written))) std::abort();
    auto* copy = NewProfile();
    BSTR rewritten = nullptr;
    if (FAILED(copy->Read(written)) || FAILED(copy->Write(&rewritten))) std::abort();
    if (std::u16string(written, SysStringLen(written)) !=
        std::u16string(rewritten, SysStringLen(rewritten))) {
      std::abort();
    }
    SysFreeString(rewritten);
    SysFreeString(written);
    copy->Release();
  }
  profile->Release();
  SysFreeString(input);
  return 0;
}
