// Attribute tokenizer of the XML document: walks the tokens of a start tag or processing
// instruction. Internal to the XML document.
#pragma once

#include <cstdint>
#include <string_view>

struct MXmlAttribute {
  bool found = false;
  std::uint32_t nameStart = 0;
  std::uint32_t nameLength = 0;
  bool hasValue = false;          // an "=" and a value token follow the name
  std::uint32_t valueStart = 0;   // the value token, quotes included
  std::uint32_t valueLength = 0;
  bool quoted = false;
  std::uint32_t lastTokenEnd = 0; // end of the last token before the end of the tag
};

// Scans text[from, end) (just after "<" or "<?") for the attribute whose name matches `name` by
// the name rule, or, when name is null, for the attribute with 0-based `index`. Without a
// match, found is false and lastTokenEnd tells where a new attribute goes.
MXmlAttribute FindXmlAttribute(std::string_view text, std::uint32_t from, std::uint32_t end,
                               const char* name, int index);

// The common form of a start tag, a name and attributes each after one space, with a quoted
// value right after its "=" ('<x a="1" b=\'2\'>'), walked without the tokenizer. Found (raw:
// the value without its quotes; reference: whether it holds an "&") and Absent are the
// tokenizer's answers for such a tag; OtherForm leaves the question to FindXmlAttribute. The
// first `known` characters of the tag name, when they are known to be name characters, need no
// scan.
enum class MXmlQuotedAttribute { Found, Absent, OtherForm };
MXmlQuotedAttribute FindQuotedXmlAttribute(std::string_view text, std::uint32_t from,
                                           std::uint32_t end, const char* name,
                                           std::string_view& raw, bool& reference,
                                           std::uint32_t known = 0);

// The raw value of the attribute of a common start tag (MXmlCommonStartTag) that matches `name`
// by the name rule; `first` points at the tag's first attribute's name. Found is false for an
// absent attribute. The tag's form is known, so the walk needs no bounds.
inline bool FindCommonXmlAttribute(const char* first, const char* name, std::string_view& raw) {
  for (const char* t = first;;) {
    std::size_t j = 0;
    while (t[j] != '=' && t[j] == name[j]) ++j;
    const char after = name[j];
    const bool match = t[j] == '=' && (after == '\0' || after == ' ' || after == '=' ||
                                       after == '/' || after == '[' || after == ']');
    while (t[j] != '=') ++j;
    const char q = t[j + 1];
    const char* value = t + j + 2;
    const char* close = value;
    while (*close != q) ++close;
    if (match) {
      raw = std::string_view(value, static_cast<std::size_t>(close - value));
      return true;
    }
    t = close + 1;  // at ">", "/" or " "
    if (*t != ' ' || t[1] == '/') return false;
    ++t;
  }
}

// The value of a found attribute as written: a quoted value without its quotes, an unquoted one
// as it stands, and the name itself for an attribute without "=".
std::string_view XmlAttributeRawValue(std::string_view text, const MXmlAttribute& a);
