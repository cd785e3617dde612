// Test helpers for the image and position records: a growable binary writer, a builder of
// hand-written little-endian records, reading bytes back through the memory-block reader, and
// a tagged XML writer and reader pair.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mbinaryfilerbase.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"

namespace images_test {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter : public MBinaryWriter {
 public:
  Bytes bytes;

 protected:
  bool Put(const void* data, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
};

// Hand-written records, value by value.
class Record {
 public:
  template <class V>
  Record& Put(V v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
    return *this;
  }
  Record& Byte(std::uint8_t v) { return Put(v); }
  Record& Bool(bool v) { return Put(static_cast<std::uint8_t>(v ? 1 : 0)); }
  Record& Long(std::int32_t v) { return Put(v); }
  Record& ULong(std::uint32_t v) { return Put(v); }
  Record& Double(double v) { return Put(v); }
  Record& Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes bytes;
};

template <class T>
Bytes WriteBytes(const T& object) {
  ByteWriter writer;
  MFiler filer(nullptr, &writer);
  const bool ok = object.WriteBinary(filer);
  if (!ok) return {};
  return writer.bytes;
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

inline MString T(const std::string& utf8) {
  return MString(platform::ToTString<TCHAR>(std::string_view(utf8)).c_str());
}

inline std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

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
