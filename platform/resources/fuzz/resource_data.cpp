// Reads arbitrary bytes as a satellite resource file: decoded, encoded again and decoded to the
// same script; then loaded as a data module, its strings, version block and other resources
// queried, each compared with the decoded one; a dialog template among them is decoded and,
// when well formed, encodes back to its bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/data_format.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/find_resource.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/resources/version.h"

namespace res = platform::resources;

namespace {

// Set once by LLVMFuzzerInitialize; each input overwrites this file, and CheckVersion reads it
// again by path.
std::string g_path;

// A byte comparison works because the structure consists only of DWORDs and has no padding.
bool SameFixed(const VS_FIXEDFILEINFO& a, const VS_FIXEDFILEINFO& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameScript(const res::ResourceScript& a, const res::ResourceScript& b) {
  // Comparing has_value here lets the code below test only a.version before it dereferences both,
  // and comparing the item counts keeps the index loop within b.items.
  if (a.strings != b.strings || a.version.has_value() != b.version.has_value() ||
      a.items.size() != b.items.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const res::ResourceItem &x = a.items[i], &y = b.items[i];
    if (x.typeId != y.typeId || x.typeName != y.typeName || x.id != y.id || x.bytes != y.bytes) return false;
  }
  if (!a.version) return true;
  const res::VersionScript& x = *a.version;
  const res::VersionScript& y = *b.version;
  // The value counts must agree before the loop indexes both vectors.
  if (!SameFixed(x.fixed, y.fixed) || x.translations != y.translations ||
      x.values.size() != y.values.size()) {
    return false;
  }
  for (std::size_t i = 0; i < x.values.size(); ++i) {
    if (x.values[i].block != y.values[i].block || x.values[i].name != y.values[i].name ||
        x.values[i].value != y.values[i].value) {
      return false;
    }
  }
  return true;
}

// Up to the first NUL, as the version block keeps texts.
std::u16string Cut(const std::u16string& s) { return std::u16string(s.c_str()); }

// Folds only A to Z, so 'A' (65) matches 'a' (97) while letters outside ASCII must be identical.
bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void CheckStrings(HMODULE module, const res::ResourceScript& script) {
  for (const auto& [id, text] : script.strings) {
    const char16_t* entry = nullptr;
    // With size 0 LoadStringW stores a pointer to the text instead of copying it, so the address
    // of `entry` is passed as the buffer. The n > 0 test below keeps an empty or missing entry
    // from building a string from a pointer that may be null.
    const int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&entry), 0);
    if (n != static_cast<int>(text.size()) || (n > 0 && std::u16string(entry, n) != text)) {
      __builtin_trap();
    }
  }
}

void CheckVersion(const res::VersionScript& version) {
  const DWORD size = GetFileVersionInfoSizeA(g_path.c_str(), nullptr);
  if (size == 0) __builtin_trap();
  // DWORD elements give the block its alignment, and the extra one covers the division's
  // remainder: 10 bytes need 10 / 4 + 1 = 3 elements, or 12 bytes.
  std::vector<DWORD> block(size / sizeof(DWORD) + 1);
  if (!GetFileVersionInfoA(g_path.c_str(), 0, size, block.data())) __builtin_trap();
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) ||
      length != sizeof(VS_FIXEDFILEINFO) ||
      !SameFixed(*static_cast<VS_FIXEDFILEINFO*>(value), version.fixed)) {
    __builtin_trap();
  }
  // Each translation takes one DWORD, so two must give a length of 8. The query has to succeed
  // even when the script has none.
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) ||
      length != version.translations.size() * sizeof(DWORD)) {
    __builtin_trap();
  }
  for (const res::VersionValue& v : version.values) {
    const std::u16string blockName = Cut(v.block), name = Cut(v.name);
    // A backslash separates the parts of a query path, so a name that holds one, or is empty,
    // cannot be asked for as a single part.
    if (blockName.empty() || name.empty() || blockName.find(u'\\') != std::u16string::npos ||
        name.find(u'\\') != std::u16string::npos) {
      continue;
    }
    // Queries ignore case and the first match answers, so a later duplicate is checked against the
    // earlier value. With "Name" = "a" and then "NAME" = "b", both queries must give "a". The
    // search always ends with a match, at the latest at `v` itself.
    const res::VersionValue* first = nullptr;
    for (const res::VersionValue& w : version.values) {
      if (SameNoCase(Cut(w.block), blockName) && SameNoCase(Cut(w.name), name)) {
        first = &w;
        break;
      }
    }
    const std::u16string query = u"\\StringFileInfo\\" + blockName + u"\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length)) __builtin_trap();
    const std::u16string expected = Cut(first->value);
    // The length counts the closing NUL: "1.0" must report 4.
    if (length != expected.size() + 1 ||
        std::u16string(static_cast<const char16_t*>(value)) != expected) {
      __builtin_trap();
    }
    // The narrow form of the same value.
    std::string narrowQuery;
    // Characters outside ASCII become '?', so this query may name nothing. Its result is therefore
    // not checked; the call only has to return.
    for (char16_t c : query) narrowQuery.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    VerQueryValueA(block.data(), narrowQuery.c_str(), &value, &length);
  }
}

void CheckItems(HMODULE module, const res::ResourceScript& script) {
  for (const res::ResourceItem& item : script.items) {
    const std::u16string type = item.typeName;
    // A typeId of 0 marks a type given by name; any other value is passed as a number.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(item.id),
                                item.typeId ? MAKEINTRESOURCEW(item.typeId) : type.c_str());
    if (!found) {
      // Only a name with a NUL in it cannot be asked for.
      if (item.typeId == 0 && type.find(u'\0') == std::u16string::npos) __builtin_trap();
      continue;
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // The size comes from the resource, not from a NUL, because the data is binary and may hold
    // zeros anywhere.
    const std::string_view data(bytes, SizeofResource(module, found));
    // An earlier resource whose type name differs only in case may answer first.
    if (data != item.bytes && item.typeId != 0) __builtin_trap();
    // Type 5 is RT_DIALOG; only those bytes are read as a template.
    if (item.typeId != 5) continue;
    std::string error;
    const auto dialog = res::DecodeDialogTemplate(data, error);
    // A decoded template must leave `error` empty and encode back to the same bytes; a rejected
    // one must have given a reason.
    if (dialog ? !error.empty() || res::EncodeDialogTemplate(*dialog) != data : error.empty()) {
      __builtin_trap();
    }
  }
}

}  // namespace

// Runs once before the first input. The process id in the name keeps fuzzers running side by side
// from overwriting each other's file, and an empty TMPDIR counts as unset.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  g_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_resource_data_" +
           std::to_string(getpid()) + ".dll";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Input that does not decode still goes on to the loader below, which has to reject it too.
  const auto script = res::DecodeResourceData(bytes);
  if (script) {
    const auto again = res::DecodeResourceData(res::EncodeResourceData(*script));
    if (!again || !SameScript(*script, *again)) __builtin_trap();
  }
  {
    // The inner block closes the stream, so the bytes are on disk before the file is loaded.
    // Truncating removes the tail of a longer earlier input.
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  HMODULE module = LoadLibraryExA(g_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // The decoder and the loader must accept exactly the same inputs; after this test a non-null
  // module also means that `script` has a value.
  if (script.has_value() != (module != nullptr)) __builtin_trap();
  if (!module) return 0;
  CheckStrings(module, *script);
  if (script->version) CheckVersion(*script->version);
  CheckItems(module, *script);
  // Each input reuses the same path, and loading a path that is still loaded returns the existing
  // module. Without this release the next input would be compared with old contents.
  FreeLibrary(module);
  return 0;
}
