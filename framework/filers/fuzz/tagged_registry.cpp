// Reads an arbitrary registry value through the tagged registry reader: the first byte chooses
// the value's type, the rest is its data; every typed read of the value must end, and a string
// read must give a text that writes back and reads the same.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/registry/registry.h"

namespace {

constexpr DWORD kTypes[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                            REG_DWORD, REG_MULTI_SZ, REG_QWORD,     0x12345678};
HKEY g_key = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_tagged_registry_XXXXXX";
  if (!mkdtemp(root.data())) __builtin_trap();
  setenv("QUORIN_ROOT", root.c_str(), 1);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorin\\Fuzz\\Group", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &g_key, nullptr) != ERROR_SUCCESS) {
    __builtin_trap();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::vector<std::uint8_t> value(data + 1, data + size);
  if (RegSetValueExW(g_key, u"v", 0, kTypes[data[0] % 8], value.data(),
                     static_cast<DWORD>(value.size())) != ERROR_SUCCESS) {
    return 0;
  }
  IInFilerTaggedRegistry reader(_T("Fuzz"));
  if (!reader.BeginGroup(_T("Group"))) __builtin_trap();
  MString text;
  const bool isText = reader.ReadString(_T("v"), &text, _T("default"));
  double d;
  reader.ReadDouble(_T("v"), &d, 0);
  float f;
  reader.ReadFloat(_T("v"), &f, 0);
  char c;
  reader.ReadChar(_T("v"), &c, 0);
  bool b;
  reader.ReadBool(_T("v"), &b, false);
  BYTE by;
  reader.ReadByte(_T("v"), &by, 0);
  USHORT us;
  reader.ReadUShort(_T("v"), &us, 0);
  SHORT s;
  reader.ReadShort(_T("v"), &s, 0);
  ULONG ul;
  reader.ReadULong(_T("v"), &ul, 0);
  LONG l;
  reader.ReadLong(_T("v"), &l, 0);
  reader.EndGroup();
  if (!isText) return 0;
  IOutFilerTaggedRegistry writer(_T("Fuzz"));
  if (!writer.BeginGroup(_T("Group")) || !writer.WriteString(_T("w"), text)) __builtin_trap();
  writer.EndGroup();
  IInFilerTaggedRegistry again(_T("Fuzz"));
  again.BeginGroup(_T("Group"));
  MString back;
  if (!again.ReadString(_T("w"), &back, _T("")) || !(back == text)) __builtin_trap();
  return 0;
}
