/*
 * Finds one attribute in the text of a tag by two routes, both answering with offsets or views
 * into that text, so a result holds only while the text stays unchanged. FindXmlAttribute accepts
 * loose markup, steps over stray tokens and yields positions that XmlAttributeRawValue turns into
 * the value. FindQuotedXmlAttribute walks only the strict spelling and gives up with OtherForm at
 * the first departure from it, so that a caller can repeat the search with the tokenizer.
 */
#include "framework/filers/mxmlattributes.h"

#include "framework/filers/mxmlscanner.h"

namespace {

using Size = std::uint32_t;

// Whitespace and the characters that end a run: "=", ">", "/", "?".
struct RunEnds {
  bool ends[256] = {};
  constexpr RunEnds() {
    for (unsigned char c : {' ', '\t', '\n', '\r', '=', '>', '/', '?'}) ends[c] = true;
  }
};
constexpr RunEnds kRunEnds;

// The cast keeps bytes from 0x80 up from becoming a negative index where char is signed.
bool EndsRun(char c) { return kRunEnds.ends[static_cast<unsigned char>(c)]; }

Size SkipSpace(std::string_view t, Size i, Size end) {
  while (i < end && IsXmlSpace(t[i])) ++i;
  return i;
}

// The value token at i (after "="): a quoted string, or a run up to whitespace or ">".
Size ValueToken(std::string_view t, Size i, Size end, bool& quoted) {
  const char q = t[i];
  quoted = q == '"' || q == '\'';
  if (quoted) {
    Size j = i + 1;
    while (j < end && t[j] != q) ++j;
    return j < end ? j + 1 : end;
  }
  while (i < end && !IsXmlSpace(t[i]) && t[i] != '>') ++i;
  // A "/" does not end an unquoted value: a=b/c has the value "b/c".
  return i;
}

}  // namespace

MXmlAttribute FindXmlAttribute(std::string_view t, std::uint32_t from, std::uint32_t end,
                               const char* name, int index) {
  MXmlAttribute a;
  const std::string_view requested = name ? std::string_view(name) : std::string_view();
  bool tagName = true;
  int count = 0;
  Size i = from;
  a.lastTokenEnd = from;
  while (i < end) {
    const char c = t[i];
    if (IsXmlSpace(c)) {
      ++i;
      continue;
    }
    if (c == '/' || c == '>' || c == '?') break;
    if (c == '=') {  // a stray "=": skip it with its value
      i = SkipSpace(t, i + 1, end);
      bool quoted = false;
      if (i < end) i = ValueToken(t, i, end, quoted);
      a.lastTokenEnd = i;
      continue;
    }
    if (c == '"' || c == '\'') {  // a stray quoted string
      bool quoted = false;
      i = ValueToken(t, i, end, quoted);
      a.lastTokenEnd = i;
      continue;
    }
    const Size nameStart = i;
    while (i < end && !EndsRun(t[i])) ++i;
    const Size nameEnd = i;
    a.lastTokenEnd = i;
    bool match = false;
    if (tagName) {
      tagName = false;
    } else {
      // Neither the tag name nor stray tokens are counted, so in x a="1" b the attribute with
      // index 1 is b.
      match = name ? XmlNameMatches(std::string_view(t.data() + nameStart, nameEnd - nameStart),
                                    requested)
                   : count == index;
      ++count;
    }
    // j looks ahead while i stays, so for a name without "=" lastTokenEnd leaves out the
    // whitespace after it.
    Size j = SkipSpace(t, i, end);
    const bool hasValue = j < end && t[j] == '=';
    Size valueStart = 0;
    Size valueEnd = 0;
    bool quoted = false;
    if (hasValue) {
      valueStart = SkipSpace(t, j + 1, end);
      // When nothing follows the "=", the value is empty and unquoted, which keeps
      // XmlAttributeRawValue from subtracting a quote from length 0.
      valueEnd = valueStart < end ? ValueToken(t, valueStart, end, quoted) : valueStart;
    }
    if (match) {
      a.found = true;
      a.nameStart = nameStart;
      a.nameLength = nameEnd - nameStart;
      a.hasValue = hasValue;
      a.valueStart = valueStart;
      a.valueLength = valueEnd - valueStart;
      a.quoted = quoted;
      return a;
    }
    if (hasValue) {
      i = valueEnd;
      a.lastTokenEnd = i;
    }
  }
  return a;
}

MXmlQuotedAttribute FindQuotedXmlAttribute(std::string_view t, std::uint32_t from,
                                           std::uint32_t end, const char* name,
                                           std::string_view& raw, bool& reference,
                                           std::uint32_t known) {
  const auto startsRun = [&](Size at) {
    // Quotes are tested apart because EndsRun does not stop at them, while the tokenizer takes a
    // leading quote as a stray string.
    return at < end && !EndsRun(t[at]) && t[at] != '"' && t[at] != '\'';
  };
  if (!startsRun(from)) return MXmlQuotedAttribute::OtherForm;
  Size i = from + known;
  while (i < end && !EndsRun(t[i])) ++i;  // the tag name
  for (;;) {
    if (i >= end) return MXmlQuotedAttribute::OtherForm;
    const char c = t[i];
    if (c == '>' || c == '/' || c == '?') return MXmlQuotedAttribute::Absent;
    // Two spaces, a tab, or a space before "/" or ">" all leave the strict form here.
    if (c != ' ' || !startsRun(i + 1)) return MXmlQuotedAttribute::OtherForm;
    const Size nameStart = ++i;
    while (i < end && !EndsRun(t[i])) ++i;
    if (i + 1 >= end || t[i] != '=') return MXmlQuotedAttribute::OtherForm;
    const char q = t[i + 1];
    if (q != '"' && q != '\'') return MXmlQuotedAttribute::OtherForm;
    const Size valueStart = i + 2;
    Size close = valueStart;
    bool amp = false;
    for (; close < end && t[close] != q; ++close) amp |= t[close] == '&';
    if (close >= end) return MXmlQuotedAttribute::OtherForm;
    if (XmlNameMatches(std::string_view(t.data() + nameStart, i - nameStart), name)) {
      // raw and reference are set only on this path; after Absent or OtherForm they keep the
      // caller's values.
      raw = std::string_view(t.data() + valueStart, close - valueStart);
      reference = amp;
      return MXmlQuotedAttribute::Found;
    }
    i = close + 1;
  }
}

std::string_view XmlAttributeRawValue(std::string_view t, const MXmlAttribute& a) {
  if (!a.hasValue) return t.substr(a.nameStart, a.nameLength);
  if (!a.quoted) return t.substr(a.valueStart, a.valueLength);
  // a quoted value without its quotes (the closing one may be missing at the end of the tag)
  std::uint32_t length = a.valueLength - 1;
  // The token "ab" with both quotes has length 4, so length goes from 3 to 2; without the closing
  // quote it is 2 already. The test for 0 keeps a lone opening quote from being compared with
  // itself.
  if (length > 0 && t[a.valueStart + length] == t[a.valueStart]) --length;
  return t.substr(a.valueStart + 1, length);
}
