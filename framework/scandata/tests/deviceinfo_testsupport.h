// Test helpers for the device-info records: a growable binary writer, a reader over bytes, a
// builder of hand-written binary records, and the tagged XML round trip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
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

namespace devinfo_test {

using Bytes = std::vector<std::uint8_t>;

using testtext::T;

using testtext::Utf8;

// The binary form of object, written through its WriteBinary (or the given member).
template <class Object, class Write>
Bytes ToBytes(const Object& object, Write write) {
  TestOutFiler writer;
  MFiler filer(nullptr, &writer);
  EXPECT_TRUE((object.*write)(filer));
  return writer.Bytes();
}

template <class Object>
Bytes ToBytes(const Object& object) {
  return ToBytes(object, &Object::WriteBinary);
}

// Reads object from bytes; *consumed (when given) tells how many bytes the read took.
template <class Object>
bool FromBytes(Object& object, const Bytes& bytes, std::size_t* consumed = nullptr) {
  IInFilerStreamBinary reader(bytes.data(), bytes.size());
  MFiler filer(&reader, nullptr);
  const bool ok = object.ReadBinary(filer);
  if (consumed != nullptr) {
    std::uint8_t b = 0;
    std::size_t left = 0;
    while (filer.ReadByte(&b)) ++left;
    *consumed = bytes.size() - left;
  }
  return ok;
}

// Hand-written binary records, little-endian.
class InfoRecord {
 public:
  InfoRecord& U8(std::uint8_t v) { return Raw(&v, 1); }
  InfoRecord& U16(std::uint16_t v) { return Raw(&v, 2); }
  InfoRecord& U32(std::uint32_t v) { return Raw(&v, 4); }
  InfoRecord& I32(std::int32_t v) { return Raw(&v, 4); }
  InfoRecord& F64(double v) { return Raw(&v, 8); }
  // An MString record of version 2 (ASCII text).
  InfoRecord& Str(const char* text) {
    U8(2);
    const auto n = static_cast<std::int32_t>(std::strlen(text));
    I32(n);
    if (n == 0) return *this;
    for (const char* p = text; *p != '\0'; ++p) U16(static_cast<std::uint8_t>(*p));
    return U16(0);
  }
  // An MString record of version 1 (ASCII text).
  InfoRecord& Str1(const char* text) {
    U8(1);
    const auto n = static_cast<std::int32_t>(std::strlen(text));
    I32(n);
    U8(1);
    for (const char* p = text; *p != '\0'; ++p) U8(static_cast<std::uint8_t>(*p));
    return U8(0);
  }
  InfoRecord& Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes bytes;

 private:
  InfoRecord& Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

inline const MString& Root() {
  static const MString root = T("MFilerTaggedXml");
  return root;
}

// The document text of object written as group tag.
template <class Object>
std::string ToXml(const Object& object, const char* tag) {
  MOutFilerTaggedXml writer(Root());
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(object.WriteTagged(filer, T(tag)));
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return Utf8(text);
}

// Reads group tag of the document into object with deflt as defaults.
template <class Object>
bool FromXml(Object& object, const std::string& xml, const char* tag, const Object& deflt) {
  MInFilerTaggedXml reader(T(xml.c_str()), Root());
  EXPECT_TRUE(reader.IsValid()) << xml;
  MFilerTagged filer(&reader, nullptr);
  return object.ReadTagged(filer, T(tag), deflt);
}

inline std::string InfoDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>" + body +
         "</MFilerTaggedXml>\n";
}

}  // namespace devinfo_test
