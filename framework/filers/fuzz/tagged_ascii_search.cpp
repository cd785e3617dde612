// The tagged ASCII reader's searching reads on an arbitrary .cfg text: inside the group "G",
// each read looks ahead over the group's value lines for its tag (consuming the lines it
// passes). The values read are written by the tagged ASCII writer in the order of the reads
// and read back in that order: each read succeeds again and the values write the same file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "platform/chars/utf.h"

namespace {

struct Values {
  double d = 0;
  LONG l = 0;
  MString s;
  ULONG ul = 0;
  bool flag = false;
  char c = 0;
  float f = 0;
  BYTE b = 0;
  SHORT sh = 0;
  USHORT us = 0;
  bool group = false;
  bool read[10] = {};
};

// Searching reads of every tag (search), or plain reads of the tags that wanted says were read
// (the order of the written file).
Values Read(const MString& path, bool search, const Values* wanted = nullptr) {
  IInFilerTaggedAsciiSeq r(path);
  Values v;
  v.group = r.BeginGroup(_T("G"));
  auto take = [&](int i) { return wanted == nullptr || wanted->read[i]; };
  if (take(0)) v.read[0] = r.ReadDouble(_T("D"), &v.d, 7.5, search);
  if (take(1)) v.read[1] = r.ReadLong(_T("L"), &v.l, 7, search);
  if (take(2)) v.read[2] = r.ReadString(_T("S"), &v.s, _T("d"), search);
  if (take(3)) v.read[3] = r.ReadULong(_T("U"), &v.ul, 7, search);
  if (take(4)) v.read[4] = r.ReadBool(_T("B"), &v.flag, true, search);
  if (take(5)) v.read[5] = r.ReadChar(_T("C"), &v.c, 'x', search);
  if (take(6)) v.read[6] = r.ReadFloat(_T("F"), &v.f, 7.5f, search);
  if (take(7)) v.read[7] = r.ReadByte(_T("Y"), &v.b, 7, search);
  if (take(8)) v.read[8] = r.ReadShort(_T("H"), &v.sh, 7, search);
  if (take(9)) v.read[9] = r.ReadUShort(_T("W"), &v.us, 7, search);
  if (v.group) r.EndGroup();
  return v;
}

void Write(const Values& v, const MString& path) {
  IOutFilerTaggedAscii w(path);
  if (!v.group) return;
  w.BeginGroup(_T("G"));
  if (v.read[0]) w.WriteDouble(_T("D"), v.d);
  if (v.read[1]) w.WriteLong(_T("L"), v.l);
  if (v.read[2]) w.WriteString(_T("S"), v.s);
  if (v.read[3]) w.WriteULong(_T("U"), v.ul);
  if (v.read[4]) w.WriteBool(_T("B"), v.flag);
  if (v.read[5]) w.WriteChar(_T("C"), v.c);
  if (v.read[6]) w.WriteFloat(_T("F"), v.f);
  if (v.read[7]) w.WriteByte(_T("Y"), v.b);
  if (v.read[8]) w.WriteShort(_T("H"), v.sh);
  if (v.read[9]) w.WriteUShort(_T("W"), v.us);
  w.EndGroup();
}

std::string Contents(const MString& path) {
  const std::basic_string_view<TCHAR> name(path, static_cast<std::size_t>(path.GetLength()));
  std::ifstream in(platform::ToTString<char>(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "tagged_ascii_search");
  if (path.GetLength() == 0) return 0;
  const Values first = Read(path, true);
  const MString written = path + _T(".written");
  const MString again = path + _T(".again");
  Write(first, written);
  const Values second = Read(written, false, &first);
  for (int i = 0; i < 10; ++i) {
    if (second.read[i] != first.read[i]) __builtin_trap();
  }
  Write(second, again);
  if (Contents(written) != Contents(again)) __builtin_trap();
  return 0;
}
