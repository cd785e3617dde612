#include "framework/filers/mtaggedxmlfilertext.h"

#include <string_view>

#include "framework/filers/mrealtext.h"
#include "platform/chars/utf.h"
#include "platform/format/printf.h"

std::string MTaggedXmlToUtf8(const MString& text) {
  const std::basic_string_view<TCHAR> view(text, static_cast<std::size_t>(text.GetLength()));
  return platform::ToTString<char>(view);
}

MString MTaggedXmlFromUtf8(const std::string& text) {
  return MString(platform::ToTString<TCHAR>(std::string_view(text)).c_str());
}

std::string MTaggedXmlFormatReal(double value, int digits) {
  return platform::Format("%.*e", MRealTextDigits(value, digits), value);
}
