// Test helpers for the image and position records: a growable binary writer, reading bytes
// back through the memory-block reader, and a tagged XML writer and reader pair.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace images_test {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes WriteBytes(const T& object) {
  TestOutFiler writer;
  MFiler filer(nullptr, &writer);
  const bool ok = object.WriteBinary(filer);
  if (!ok) return {};
  return writer.Bytes();
}

// Reads object from bytes; *consumed (when given) receives the bytes the read took.
template <class T>
bool ReadBytes(T& object, const Bytes& bytes, std::size_t* consumed = nullptr) {
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  const bool ok = object.ReadBinary(filer);
  if (consumed) {
    BYTE probe = 0;
    std::size_t left = 0;
    while (reader.ReadByte(&probe)) ++left;
    *consumed = bytes.size() - left;
  }
  return ok;
}

inline MString XmlRoot() { return MString(_T("MFilerTaggedXml")); }

using testtext::T;

using testtext::Utf8;

// The tagged XML document of object.Write (filer, tag).
template <class T>
std::string WriteXml(const T& object, const MString& tag) {
  MOutFilerTaggedXml writer(XmlRoot());
  MFilerTagged filer(nullptr, &writer);
  MString text;
  if (!object.Write(filer, tag) || !writer.GetDocument(&text)) return {};
  return Utf8(text);
}

// Removes the first element named name (with its content) from an XML text.
inline std::string RemoveElement(std::string xml, const std::string& name) {
  const std::size_t start = xml.find("<" + name + " ");
  if (start == std::string::npos) return xml;
  const std::string close = "</" + name + ">";
  const std::size_t end = xml.find(close, start);
  if (end == std::string::npos) return xml;
  xml.erase(start, end + close.size() - start);
  return xml;
}

}  // namespace images_test
