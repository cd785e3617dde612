#include "framework/filers/mtaggedxmlfilertext.h"

#include "framework/filers/mrealtext.h"
#include "platform/chars/utf.h"
#include "platform/format/printf.h"

namespace {

// Documents and values are mostly ASCII, which both encodings spell unit for unit: runs of it
// are copied, and only the runs between them are converted.
bool IsAscii(unsigned unit) { return unit < 0x80; }

}  // namespace

std::string MTaggedXmlToUtf8(const MString& text) {
  const TCHAR* p = text;
  const TCHAR* const end = p + text.GetLength();
  std::string utf8;
  utf8.reserve(static_cast<std::size_t>(end - p));
  while (p != end) {
    const TCHAR* run = p;
    while (p != end && IsAscii(static_cast<unsigned>(*p))) ++p;
    utf8.append(run, p);
    run = p;
    while (p != end && !IsAscii(static_cast<unsigned>(*p))) ++p;
    if (p != run) utf8 += platform::ToTString<char>(std::basic_string_view<TCHAR>(run, p - run));
  }
  return utf8;
}

// Up to the first NUL, as MString holds a NUL-terminated text.
MString MTaggedXmlFromUtf8(std::string_view text) {
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] != 0 &&
         IsAscii(static_cast<unsigned char>(text[ascii]))) {
    ++ascii;
  }
  if (ascii < text.size()) return MString(platform::ToTString<TCHAR>(text).c_str());
  MString result;
  if (ascii == 0) return result;
  TCHAR* buffer = result.GetBuffer(static_cast<int>(ascii));
  for (std::size_t i = 0; i < ascii; ++i) buffer[i] = static_cast<TCHAR>(text[i]);
  result.ReleaseBuffer();
  return result;
}

std::string MTaggedXmlFormatReal(double value, int digits) {
  return platform::Format("%.*e", MRealTextDigits(value, digits), value);
}
