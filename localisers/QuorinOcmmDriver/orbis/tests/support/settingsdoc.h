// The tests' own view of settings documents, written from the key tables without the archive:
// a document text built from keys, and the keys found under an element of a document.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

namespace otest {

struct Key {
  std::string name;
  std::string text;  // the element's text, or for an object element its inner markup
  bool operator==(const Key&) const = default;
};

inline void PrintTo(const Key& key, std::ostream* out) {
  *out << key.name << "=\"" << key.text << "\"";
}

// The element of a key: text escaped.
std::string Element(const Key& key);
// An object element holding inner markup.
std::string ObjectElement(const std::string& name, const char* type, int classId,
                          const std::string& inner);
// Each key's element, in order.
std::string Elements(const std::vector<Key>& keys);
// A whole document whose root holds markup.
std::string Document(const std::string& markup);

// The names and texts of the children of the element at path under the root ("" is the root
// itself; "A/B" is B inside A); an object child's text is empty.
std::vector<Key> ChildrenOf(const std::string& document, const std::string& path);
// The attribute of the element at path; empty when absent.
std::string AttributeOf(const std::string& document, const std::string& path,
                        const char* attribute);

// The document without the first child name of the element at path.
std::string WithoutKey(const std::string& document, const std::string& path,
                       const std::string& name);
// The document with the text of the first child name of the element at path replaced.
std::string WithText(const std::string& document, const std::string& path,
                     const std::string& name, const std::string& text);
// The document with an attribute of the element at path replaced.
std::string WithAttribute(const std::string& document, const std::string& path,
                          const char* attribute, const std::string& value);

// The document the XML archive writes for object under name, with WriteObject.
std::string Written(KAnyObject& object, const std::string& name = "Obj");
// Reads object from the element name of document; the archive's result.
int ReadInto(KAnyObject& object, const std::string& document, const std::string& name = "Obj");

// The calling thread's error chain, root first.
std::vector<int> Chain();
void ClearChain();

}  // namespace otest
