/*
 * Builds the XML text in memory by adding elements at the current position of an MXmlDocument. The
 * constructor lays down the declaration and the root and enters the root; after that the typed
 * writers turn their value into text and pass it to WriteValue, which adds one element. BeginGroup
 * and EndGroup move that position one level in and out, with m_depth counting the open groups. A
 * null m_document marks a writer whose setup failed, and each write, group call and GetDocument
 * then returns false.
 */
#include "framework/filers/mtaggedxmlfiler.h"

#include <charconv>

#include "framework/filers/mtaggedxmlfilername.h"
#include "framework/filers/mtaggedxmlfilertext.h"

namespace {

// Plain decimal digits: an MLocale's numeric punctuation never groups, so this is the text
// of every locale, without a stream per value (device data writes arrays of thousands).
template <class T>
std::string FormatInteger(T value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so the conversion
  // cannot run out of room and its error code needs no test. No terminator is written, hence the
  // string built from the two pointers.
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

MOutFilerTaggedXml::MOutFilerTaggedXml(const MString& rootName, const MString& nameSpace)
    : m_document(std::make_unique<MXmlDocument>()) {
  MXmlDocument& d = *m_document;
  bool ok = d.AddNode(MXmlDocument::NodeProcessingInstruction, "xml") &&
            d.SetAttributeAt(d.GetCurrentPosition(), "version", "1.0") &&
            d.SetAttributeAt(d.GetCurrentPosition(), "encoding", "UTF-8") &&
            d.AddElement(MTaggedXmlToUtf8(rootName).c_str(), nullptr);
  if (ok && nameSpace.GetLength() > 0) {
    ok = d.SetAttributeAt(d.GetCurrentPosition(), "xmlns", MTaggedXmlToUtf8(nameSpace).c_str());
  }
  // Entering the root makes the following elements its children. A failure in any step drops the
  // document, so later calls need to test just the pointer.
  if (!ok || !d.EnterElement()) m_document.reset();
}

bool MOutFilerTaggedXml::WriteValue(const MString& tag, const std::string& text, const char* type) {
  if (!m_document) return false;
  MXmlDocument& d = *m_document;
  // The order matters: the attribute goes to the current position, which must already be the new
  // element.
  return d.AddElement(MTaggedXmlElementName(tag).c_str(), text.c_str(), 0) &&
         d.SetAttributeAt(d.GetCurrentPosition(), "type", type);
}

bool MOutFilerTaggedXml::WriteChar(const MString& tag, char value) {
  // XML has no way to hold character 0, so it is written as empty text.
  return WriteValue(tag, value == 0 ? std::string() : std::string(1, value), "char");
}

bool MOutFilerTaggedXml::WriteString(const MString& tag, const MString& text) {
  return WriteValue(tag, MTaggedXmlToUtf8(text), "string");
}

bool MOutFilerTaggedXml::WriteDouble(const MString& tag, double value) {
  return WriteValue(tag, MTaggedXmlFormatReal(value, 15), "float");
}

bool MOutFilerTaggedXml::WriteFloat(const MString& tag, float value) {
  return WriteValue(tag, MTaggedXmlFormatReal(value, 8), "float");
}

bool MOutFilerTaggedXml::WriteBool(const MString& tag, bool value) {
  return WriteValue(tag, value ? "1" : "0", "bool");
}

bool MOutFilerTaggedXml::WriteByte(const MString& tag, BYTE value) {
  return WriteValue(tag, FormatInteger(unsigned{value}), "byte");
}

bool MOutFilerTaggedXml::WriteUShort(const MString& tag, USHORT value) {
  return WriteValue(tag, FormatInteger(value), "uint");
}

bool MOutFilerTaggedXml::WriteShort(const MString& tag, SHORT value) {
  return WriteValue(tag, FormatInteger(value), "int");
}

bool MOutFilerTaggedXml::WriteULong(const MString& tag, ULONG value) {
  return WriteValue(tag, FormatInteger(value), "uint");
}

bool MOutFilerTaggedXml::WriteLong(const MString& tag, LONG value) {
  return WriteValue(tag, FormatInteger(value), "int");
}

bool MOutFilerTaggedXml::BeginGroup(const MString& name) {
  if (!m_document) return false;
  if (!m_document->AddElement(MTaggedXmlElementName(name).c_str(), nullptr) ||
      !m_document->EnterElement()) {
    return false;
  }
  ++m_depth;
  return true;
}

bool MOutFilerTaggedXml::EndGroup() {
  // The depth test comes before LeaveElement, so a surplus call fails without moving the position
  // out of the root.
  if (!m_document || m_depth == 0 || !m_document->LeaveElement()) return false;
  --m_depth;
  return true;
}

bool MOutFilerTaggedXml::WriteSubDocument(const MString& tag, const MString& text) {
  if (!m_document) return false;
  MXmlDocument sub;
  // The text is parsed in a document of its own, so malformed text is refused before anything is
  // added here. FindElement then stands on its root, whose name is dropped: a root R holding
  // element a, written under tag T, becomes T holding a.
  if (!sub.SetDocument(MTaggedXmlToUtf8(text).c_str()) || !sub.IsWellFormed() ||
      !sub.FindElement()) {
    return false;
  }
  const std::string inner = sub.GetInnerMarkup();
  // No "type" is set, since the reader's FindGroup passes over elements that have one.
  return m_document->AddElement(MTaggedXmlElementName(tag).c_str(), nullptr) &&
         m_document->SetElementContent(inner.c_str());
}

bool MOutFilerTaggedXml::GetDocument(MString* text) const {
  if (!m_document || text == nullptr) return false;
  *text = MTaggedXmlFromUtf8(m_document->GetDocument());
  return true;
}
