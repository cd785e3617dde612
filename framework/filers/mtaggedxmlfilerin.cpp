/*
 * Reads typed values and groups back from a parsed MXmlDocument, moving its current position
 * forward through the siblings of the open group. The typed reads store the default, let NextValue
 * step onto the next element and check its type and name, and then convert the text it leaves in
 * m_text. BeginGroup and ReadSubDocument instead search ahead through FindGroup. Steps that do not
 * find what they want go back to a position saved under one shared name, so a restore has to
 * follow its own save before another step saves again.
 */
#include "framework/filers/mtaggedxmlfilerin.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>
#include <type_traits>

#include "framework/filers/mtaggedxmlfilername.h"
#include "framework/filers/mtaggedxmlfilertext.h"

namespace {

constexpr const char* kSaved = "";

// Gives the extracted content the same declaration as the writer's documents and the root
// kSettingsDocumentRoot, whatever the group was called. The chain stops at the first step that
// fails.
bool WriteDeclaredRoot(MXmlDocument& d, const std::string& content) {
  return d.AddNode(MXmlDocument::NodeProcessingInstruction, "xml") &&
         d.SetAttributeAt(d.GetCurrentPosition(), "version", "1.0") &&
         d.SetAttributeAt(d.GetCurrentPosition(), "encoding", "UTF-8") &&
         d.AddElement(MTaggedXmlToUtf8(kSettingsDocumentRoot).c_str(), nullptr) && d.SetElementContent(content.c_str());
}

}  // namespace

MInFilerTaggedXml::MInFilerTaggedXml(const MString& text, const MString& rootName,
                                     const MString& nameSpace)
    : m_document(std::make_unique<MXmlDocument>()) {
  MXmlDocument& d = *m_document;
  d.SetDocument(MTaggedXmlToUtf8(text));
  bool ok = d.IsWellFormed() && d.FindElement(MTaggedXmlToUtf8(rootName).c_str());
  if (ok && nameSpace.GetLength() > 0) {
    ok = d.GetAttribute("xmlns") == MTaggedXmlToUtf8(nameSpace);
  }
  if (!ok || !d.EnterElement()) {
    m_document.reset();
    return;
  }
  // Reads move the current position, so the root's own position is kept for IsEmpty, which can
  // then be asked at any point of the reading.
  m_root = d.GetParentPosition();
}

bool MInFilerTaggedXml::IsEmpty() const {
  if (!m_document) return false;
  const std::string content = m_document->GetInnerMarkupAt(m_root);
  // Also true for no characters at all, so a root without content counts as empty.
  return std::all_of(content.begin(), content.end(), IsXmlSpace);
}

bool MInFilerTaggedXml::NextValue(const MString& tag, const char* type) {
  if (!m_document) return false;
  MXmlDocument& d = *m_document;
  d.SavePosition(kSaved);
  if (!d.FindElement()) return false;
  const MXmlDocument::Position pos = d.GetCurrentPosition();
  // Both this lookup and the text lookup below are given m_scratch, so the type must be compared
  // before the text is fetched.
  if (d.GetAttributeAt(pos, "type", m_scratch) != type ||
      !MTaggedXmlNameIs(d.GetTagNameViewAt(pos), tag)) {
    d.RestorePosition(kSaved);
    return false;
  }
  m_text = d.GetTextAt(pos, m_scratch);
  return true;
}

// Plain decimal text, the form the writer gives, goes through std::from_chars; anything else
// (signs, whitespace, trailing characters, a value out of range) through the stream, whose
// verdict is the specified one. Both agree on plain decimal text.
template <class T>
bool MInFilerTaggedXml::ReadInteger(const MString& tag, const char* type, T* value) {
  // From here on the element is used up: if its text does not convert, the read fails but the next
  // read takes the element after it.
  if (!NextValue(tag, type)) return false;
  T n{};
  // For char, from_chars would parse a number, turning "65" into the character with code 65, while
  // the stream takes the first character, '6'.
  if constexpr (!std::is_same_v<T, char>) {
    const char* const end = m_text.data() + m_text.size();
    const auto [stop, error] = std::from_chars(m_text.data(), end, n);
    // For a USHORT, "123" ends here. "+5" is not taken by from_chars and gets its 5 from the
    // stream, and "70000" is out of range in both and fails.
    if (error == std::errc() && stop == end) {
      *value = n;
      return true;
    }
    n = T{};
  }
  std::istringstream in{std::string(m_text)};
  in.imbue(m_locale.GetLocale());
  in >> n;
  // Reading the last digit may set the end-of-file state, which is no failure; fail() leaves it
  // out.
  if (in.fail()) return false;
  *value = n;
  return true;
}

// A normal number or zero in the form std::from_chars takes whole is the value the locale's
// conversion gives, both rounding correctly; anything else (infinities, NaN, subnormal and
// out-of-range values, other spellings) goes through the locale's conversion.
bool MInFilerTaggedXml::ReadReal(const MString& tag, double* value) {
  if (!NextValue(tag, "float")) return false;
  double d = 0;
  const char* const end = m_text.data() + m_text.size();
  const auto [stop, error] = std::from_chars(m_text.data(), end, d);
  if (error == std::errc() && stop == end && (std::isnormal(d) || d == 0.0)) {
    *value = d;
    return true;
  }
  const MString t = MTaggedXmlFromUtf8(m_text);
  d = 0;
  // The conversion is not expected to clear errno, so an ERANGE left by earlier code would make a
  // good value look like an underflow.
  errno = 0;
  if (!m_locale.StringToDouble(t, &d)) return false;
  // Underflow is a failure; overflow gives the overflowed value.
  if (errno == ERANGE && !std::isinf(d)) return false;
  *value = d;
  return true;
}

bool MInFilerTaggedXml::ReadString(const MString& tag, MString* value, const MString& deflt) {
  // A null target fails before the position moves. Otherwise the default is stored first and
  // replaced only on success, so a failed read leaves the default; the other typed reads do the
  // same.
  if (value == nullptr) return false;
  *value = deflt;
  if (!NextValue(tag, "string")) return false;
  *value = MTaggedXmlFromUtf8(m_text);
  return true;
}

bool MInFilerTaggedXml::ReadChar(const MString& tag, char* value, char deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  return ReadInteger(tag, "char", value);
}

bool MInFilerTaggedXml::ReadDouble(const MString& tag, double* value, double deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  return ReadReal(tag, value);
}

bool MInFilerTaggedXml::ReadFloat(const MString& tag, float* value, float deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  double d = 0;
  if (!ReadReal(tag, &d)) return false;
  *value = static_cast<float>(d);
  return true;
}

bool MInFilerTaggedXml::ReadBool(const MString& tag, bool* value, bool deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  // Read as a number because a stream takes only 0 and 1 for a bool; here "2" is true as well.
  USHORT n = 0;
  if (!ReadInteger(tag, "bool", &n)) return false;
  *value = n != 0;
  return true;
}

bool MInFilerTaggedXml::ReadByte(const MString& tag, BYTE* value, BYTE deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  // Read as USHORT because a stream would take a BYTE as a single character. The low eight bits
  // are kept: "300" gives 44, while "70000" does not fit a USHORT and fails.
  USHORT n = 0;
  if (!ReadInteger(tag, "byte", &n)) return false;
  *value = static_cast<BYTE>(n & 0xFFu);
  return true;
}

bool MInFilerTaggedXml::ReadUShort(const MString& tag, USHORT* value, USHORT deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  return ReadInteger(tag, "uint", value);
}

bool MInFilerTaggedXml::ReadShort(const MString& tag, SHORT* value, SHORT deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  // ReadLong asks for the same type name, so the range check is what tells them apart: "40000"
  // fails here and reads well there.
  return ReadInteger(tag, "int", value);
}

bool MInFilerTaggedXml::ReadULong(const MString& tag, ULONG* value, ULONG deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  return ReadInteger(tag, "uint", value);
}

bool MInFilerTaggedXml::ReadLong(const MString& tag, LONG* value, LONG deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  return ReadInteger(tag, "int", value);
}

bool MInFilerTaggedXml::FindGroup(const MString& tag) {
  // Callers must have tested m_document already.
  MXmlDocument& d = *m_document;
  const std::string name = MTaggedXmlElementName(tag);
  d.SavePosition(kSaved);
  while (d.FindElement(name.c_str())) {
    // An element of the same name with a type is a value, so the search goes on past it.
    if (d.GetAttribute("type").empty()) return true;
  }
  d.RestorePosition(kSaved);
  return false;
}

bool MInFilerTaggedXml::BeginGroup(const MString& name) {
  if (!m_document || !FindGroup(name)) return false;
  if (!m_document->EnterElement()) {
    // FindGroup has already moved onto the group, and the position it saved is still the one from
    // before the search.
    m_document->RestorePosition(kSaved);
    return false;
  }
  ++m_depth;
  return true;
}

bool MInFilerTaggedXml::EndGroup() {
  if (!m_document || m_depth == 0 || !m_document->LeaveElement()) return false;
  --m_depth;
  return true;
}

bool MInFilerTaggedXml::ReadSubDocument(const MString& tag, MString* text) {
  if (!m_document || text == nullptr) return false;
  if (!FindGroup(tag)) {
    *text = MString();
    return false;
  }
  MXmlDocument sub;
  // On success the position stays on the group, so the next read takes the sibling after it.
  if (!WriteDeclaredRoot(sub, m_document->GetInnerMarkup())) {
    *text = MString();
    m_document->RestorePosition(kSaved);
    return false;
  }
  *text = MTaggedXmlFromUtf8(sub.GetDocument());
  return true;
}
