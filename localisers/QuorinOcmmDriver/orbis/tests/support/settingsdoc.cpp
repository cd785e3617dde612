// The tests' settings documents.
#include "localisers/QuorinOcmmDriver/orbis/tests/support/settingsdoc.h"

#include <sstream>

#include "framework/filers/mxmldocument.h"
#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace otest {

namespace {

// Goes over the input once, so the ampersands it adds are not escaped again. Quotes stay as they
// are, which suits element text but not attribute values.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

// Enters the element at path; false when a part is missing.
bool Descend(MXmlDocument& doc, const std::string& path) {
  // Paths count from the root, so any earlier position is dropped first. An empty path yields no
  // parts and leaves the position at the root.
  doc.RestartDocument();
  if (!doc.FindElement()) return false;
  std::istringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    // Each part is sought among the children of the element entered before.
    // "Obj/ProbeModels/value0" takes three steps, and where a name occurs twice the first one is
    // taken.
    if (!doc.FindChildElement(part.c_str())) return false;
    doc.EnterElement();
  }
  return true;
}

}  // namespace

std::string Element(const Key& key) {
  return "<" + key.name + ">" + Escape(key.text) + "</" + key.name + ">\r\n";
}

// The inner text is placed as it stands because it is markup already; plain values must go through
// Element to be escaped.
std::string ObjectElement(const std::string& name, const char* type, int classId,
                          const std::string& inner) {
  return "<" + name + " type=\"" + type + "\" classID=\"" + std::to_string(classId) + "\">\r\n" +
         inner + "</" + name + ">\r\n";
}

std::string Elements(const std::vector<Key>& keys) {
  std::string markup;
  for (const Key& key : keys) markup += Element(key);
  return markup;
}

std::string Document(const std::string& markup) {
  return "<KArchiveXML version=\"2.0\">\r\n" + markup + "</KArchiveXML>\r\n";
}

std::vector<Key> ChildrenOf(const std::string& document, const std::string& path) {
  MXmlDocument doc(document.c_str());
  std::vector<Key> keys;
  // A missing path gives an empty list, the same as an element without children.
  if (!Descend(doc, path)) return keys;
  doc.RestartChildren();
  while (doc.FindChildElement()) {
    const auto child = doc.GetChildPosition();
    // The class id attribute marks an object element. Its text is left empty so that tests can
    // compare key lists without spelling out nested markup.
    const bool object = !doc.GetAttributeAt(child, "classID").empty();
    keys.push_back({doc.GetTagNameAt(child), object ? std::string() : doc.GetTextAt(child)});
  }
  return keys;
}

std::string AttributeOf(const std::string& document, const std::string& path,
                        const char* attribute) {
  MXmlDocument doc(document.c_str());
  // A missing element and a missing attribute both give an empty string, so a test that expects a
  // value fails in either case.
  if (!Descend(doc, path)) return std::string();
  return doc.GetAttribute(attribute);
}

std::string WithoutKey(const std::string& document, const std::string& path,
                       const std::string& name) {
  MXmlDocument doc(document.c_str());
  // RemoveChildElement works on the child that the search has just selected. If the path or the
  // name is not found, the document comes back without the removal.
  if (Descend(doc, path) && doc.FindChildElement(name.c_str())) doc.RemoveChildElement();
  return doc.GetDocument();
}

std::string WithText(const std::string& document, const std::string& path,
                     const std::string& name, const std::string& text) {
  MXmlDocument doc(document.c_str());
  // The search must come first, as it sets the child position whose text is replaced. Without a
  // match the text is left alone.
  if (Descend(doc, path) && doc.FindChildElement(name.c_str())) {
    doc.SetTextAt(doc.GetChildPosition(), text.c_str());
  }
  return doc.GetDocument();
}

std::string WithAttribute(const std::string& document, const std::string& path,
                          const char* attribute, const std::string& value) {
  MXmlDocument doc(document.c_str());
  // Descend has entered the element itself, so the attribute is set at the current position and
  // not at a child position.
  if (Descend(doc, path)) doc.SetAttributeAt(doc.GetCurrentPosition(), attribute, value.c_str());
  return doc.GetDocument();
}

std::string Written(KAnyObject& object, const std::string& name) {
  KArchiveXML archive;
  archive.SetContents("", false);
  archive.WriteObject(name, object);
  return archive.GetContents();
}

int ReadInto(KAnyObject& object, const std::string& document, const std::string& name) {
  KArchiveXML archive;
  // A document that cannot be loaded returns its own code here, before the object is touched;
  // otherwise the result is that of the object's read.
  if (const int loaded = archive.SetContents(document, true)) return loaded;
  return archive.ReadObject(name, object);
}

std::vector<int> Chain() { return ktest::ErrorCodes(); }

// Tests that compare a chain call this just before the step they examine, so that codes left on
// the thread by earlier steps do not count.
void ClearChain() { KErrorHandler::GetForCurrentThread()->Clear(); }

}  // namespace otest
