// The typed value reads of the tagged XML reader on texts from the data: numbers of every
// width, characters, booleans, reals and strings, from a document of one element per type
// whose texts are the data's pieces between zero bytes (first byte even), or from the data as
// the whole document (odd). The values read are written by the tagged XML writer and read
// again: every read that succeeded succeeds again and writes the same document, the others
// fail again (a character is kept only when it is printable ASCII: the form holds the
// character as text; a double keeps the 16 digits of the form).
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/filers/fuzz/fuzz_records.h"
#include "framework/filers/mxmldocument.h"

namespace {

struct Values {
  LONG l = 0;
  ULONG ul = 0;
  SHORT s = 0;
  USHORT us = 0;
  BYTE b = 0;
  char c = 0;
  bool flag = false;
  double d = 0;
  float f = 0;
  MString text;
  LONG inner = 0;
  bool read[11] = {};
};

const char* const kTypes[] = {"int",  "uint", "int",   "uint",   "byte", "char",
                              "bool", "float", "float", "string", "int"};

Values Read(const MString& document) {
  MInFilerTaggedXml in(document, _T("MFilerTaggedXml"));
  MFilerTagged r(&in, nullptr);
  Values v;
  v.read[0] = r.ReadLong(_T("v0"), &v.l, 7);
  v.read[1] = r.ReadULong(_T("v1"), &v.ul, 7);
  v.read[2] = r.ReadShort(_T("v2"), &v.s, 7);
  v.read[3] = r.ReadUShort(_T("v3"), &v.us, 7);
  v.read[4] = r.ReadByte(_T("v4"), &v.b, 7);
  v.read[5] = r.ReadChar(_T("v5"), &v.c, 'x');
  v.read[6] = r.ReadBool(_T("v6"), &v.flag, true);
  v.read[7] = r.ReadDouble(_T("v7"), &v.d, 7.5);
  v.read[8] = r.ReadFloat(_T("v8"), &v.f, 7.5f);
  v.read[9] = r.ReadString(_T("v9"), &v.text, _T("d"));
  if (r.BeginGroup(_T("g"))) {
    v.read[10] = r.ReadLong(_T("v10"), &v.inner, 7);
    r.EndGroup();
  }
  return v;
}

MString Write(const Values& v) {
  return fuzz_records::TaggedForm([&](MFilerTagged& w) {
    if (v.read[0]) w.WriteLong(_T("v0"), v.l);
    if (v.read[1]) w.WriteULong(_T("v1"), v.ul);
    if (v.read[2]) w.WriteShort(_T("v2"), v.s);
    if (v.read[3]) w.WriteUShort(_T("v3"), v.us);
    if (v.read[4]) w.WriteByte(_T("v4"), v.b);
    if (v.read[5]) w.WriteChar(_T("v5"), v.c);
    if (v.read[6]) w.WriteBool(_T("v6"), v.flag);
    if (v.read[7]) w.WriteDouble(_T("v7"), v.d);
    if (v.read[8]) w.WriteFloat(_T("v8"), v.f);
    if (v.read[9]) w.WriteString(_T("v9"), v.text);
    if (v.read[10]) {
      w.BeginGroup(_T("g"));
      w.WriteLong(_T("v10"), v.inner);
      w.EndGroup();
    }
    return true;
  });
}

// The form holds a character as the text of itself: only printable ASCII characters other
// than the space (which the read skips) come back.
bool Kept(char c) { return c > ' ' && c < 0x7F; }

// One element per type, the pieces of the data as their texts.
std::string Elements(const std::uint8_t* data, std::size_t size) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml>";
  std::size_t start = 0;
  for (int i = 0; i < 11; ++i) {
    std::size_t end = start;
    while (end < size && data[end] != 0) ++end;
    const std::string piece(reinterpret_cast<const char*>(data) + std::min(start, size),
                            reinterpret_cast<const char*>(data) + std::min(end, size));
    const std::string name = "v" + std::to_string(i);
    const std::string element = "<" + name + " type=\"" + kTypes[i] + "\">" +
                                MXmlDocument::EscapeText(piece) + "</" + name + ">";
    xml += i == 10 ? "<g>" + element + "</g>" : element;
    start = end + 1;
  }
  return xml + "</MFilerTaggedXml>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string xml = (data[0] & 1)
                              ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                              : Elements(data + 1, size - 1);
  const Values first =
      Read(fuzz_records::Text(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
  Values kept = first;
  kept.read[5] = kept.read[5] && Kept(kept.c);
  const MString written = Write(kept);
  const Values second = Read(written);
  for (int i = 0; i < 11; ++i) {
    if (second.read[i] != kept.read[i]) __builtin_trap();
  }
  if (!(Write(second) == written)) __builtin_trap();
  return 0;
}
