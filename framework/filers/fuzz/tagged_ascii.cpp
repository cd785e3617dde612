// Reads an arbitrary .cfg text with the sequential tagged reader: groups, values of every type
// and group ends in a fixed order, whatever the lines hold.
#include <cstddef>
#include <cstdint>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/filers/mtaggedasciifilerseq.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "tagged_ascii");
  if (path.GetLength() == 0) return 0;
  IInFilerTaggedAsciiSeq r(path);
  for (int round = 0; round < 4; ++round) {
    r.BeginGroup(_T("Scanner Profile"));
    MString s;
    r.ReadString(_T("Name"), &s, _T("d"));
    LONG l;
    r.ReadLong(_T("Count"), &l, 0);
    ULONG ul;
    r.ReadULong(_T("Mask"), &ul, 0, true);
    double d;
    r.ReadDouble(_T("Gain"), &d, 0);
    float fl;
    r.ReadFloat(_T("Scale"), &fl, 0);
    char c;
    r.ReadChar(_T("Mode"), &c, 0);
    bool b;
    r.ReadBool(_T("On"), &b, false);
    BYTE by;
    r.ReadByte(_T("B"), &by, 0);
    SHORT sh;
    r.ReadShort(_T("S"), &sh, 0);
    USHORT us;
    r.ReadUShort(_T("U"), &us, 0);
    r.EndGroup();
  }
  return 0;
}
