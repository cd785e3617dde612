// What the emulated registry of the platform root holds:
//   quorin-registry classes     the registered classes: CLSID, ProgID, description, server
//   quorin-registry components  the devices' entries under the API's components key
//   quorin-registry print [KEY] every key and value below KEY (default all hives), as text
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "tools/tool_text.h"

namespace {

// Prints the emulated registry as text, in three views. classes and components each start from one
// fixed key, whose absence means that nothing is registered and is no failure; print starts from a
// named key or from the three hives. components and print share the recursive Print through
// PrintOrFail, which turns a registry status into a message and an exit status, while classes
// picks out single values with Text. Keys are opened for reading only. The exit status is 0 for
// success, 1 for a failed command and 2 for a refused command line.
constexpr char kUsage[] =
    "usage: quorin-registry classes | components | print [KEY]\n"
    "Shows the emulated registry of the platform root (QUORIN_ROOT, default\n"
    "~/.local/share/quorin):\n"
    "  classes     each registered class: CLSID, ProgID, description and server\n"
    "  components  the devices under HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\API\\Components\n"
    "  print [KEY] every key and value below KEY, e.g. HKEY_CLASSES_ROOT\\AppID (default:\n"
    "              HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER)\n";

struct Hive {
  const char* name;
  HKEY key;
};
// The names are both what the user types and the headings printed, and their order is the order in
// which print without a KEY shows the hives.
const Hive kHives[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                       {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                       {"HKEY_CURRENT_USER", HKEY_CURRENT_USER}};

std::string Utf8(const char16_t* text) { return platform::Utf16ToUtf8(std::u16string(text)); }

// Collects the names by index until a call does not succeed. chars goes in as the buffer's size
// and comes back as the name's length without its terminator, so it has to be set anew for each
// name.
std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD chars = 512;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, chars);
  }
  return names;
}

// The value as text: strings as they are, numbers in decimal, binary data in hex.
std::string ValueText(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  // size counts bytes, two for each character. Zeros become '|' and those at the end are dropped:
  // a list of a and b is stored as a 0 b 0 0, turns into a|b|| and prints as "a|b". A plain string
  // just loses its terminator.
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / 2);
    for (char16_t& c : text) {
      if (c == 0) c = u'|';
    }
    while (!text.empty() && text.back() == u'|') text.pop_back();
    return "\"" + platform::Utf16ToUtf8(text) + "\"";
  }
  // A REG_DWORD of another size than 4 falls through to the hex form, where the bytes 0A FF print
  // as "hex 0A FF".
  if (type == REG_DWORD && size == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    return "dword " + std::to_string(v);
  }
  std::string hex = "hex";
  // Room for a space, two hex digits and the terminator.
  char byte[4];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof(byte), " %02X", data[i]);
    hex += byte;
  }
  return hex;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quorin-registry: %s\n", text.c_str());
  return 1;
}

// A read that failed for another reason than the end of the list or a missing key.
bool Unreadable(LONG status) {
  return status != ERROR_SUCCESS && status != ERROR_NO_MORE_ITEMS && status != ERROR_FILE_NOT_FOUND;
}

// Prints the key's values and subkeys; the first failure to read, or ERROR_SUCCESS.
LONG Print(HKEY key, const std::string& path) {
  std::printf("[%s]\n", path.c_str());
  LONG status = ERROR_SUCCESS;
  // Each value takes two calls: the first, without a data buffer, gives the size, and the second
  // fetches the data.
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    DWORD chars = 512, type = 0, size = 0;
    status = RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) break;
    // The two spare bytes keep the buffer from being empty for a value without data, so that
    // data() still points at real storage.
    std::vector<BYTE> data(size + 2);
    // The first call left the name's length in chars; the second needs the full size of the buffer
    // again.
    chars = 512;
    status = RegEnumValueW(key, i, name, &chars, nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS) break;
    // A value without a name is the key's default value, shown as @.
    const std::string shown = chars == 0 ? "@" : "\"" + Utf8(name) + "\"";
    std::printf("%s=%s\n", shown.c_str(), ValueText(type, data, size).c_str());
  }
  // The loop is left only with a status other than success. The end of the list is no failure, and
  // the subkeys follow.
  if (Unreadable(status)) return status;
  for (const std::u16string& sub : Subkeys(key)) {
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    status = Print(child, path + "\\" + platform::Utf16ToUtf8(sub));
    // Closed before status is looked at, so a failure further down leaves no key open on the way
    // back up.
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// The message names the path where printing began, even when a subkey below it is what could not
// be read. What was printed up to then stays.
int PrintOrFail(HKEY key, const std::string& path) {
  const LONG status = Print(key, path);
  return status == ERROR_SUCCESS ? 0 : Fail("cannot read " + path + ": " + tools::ReasonText(status));
}

// With a null value, the default value of subkey is read. A missing value, one of another type and
// one that does not fit into 1024 characters all come back as "", so callers test for absence with
// empty().
std::string Text(HKEY key, const char16_t* subkey, const char16_t* value = nullptr) {
  char16_t text[1024] = {};
  DWORD size = sizeof(text);
  if (RegGetValueW(key, subkey, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return "";
  }
  return Utf8(text);
}

int Classes() {
  HKEY classes = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes);
  if (opened == ERROR_FILE_NOT_FOUND) {
    std::printf("no class is registered\n");
    return 0;
  }
  if (opened != ERROR_SUCCESS) {
    return Fail("cannot read HKEY_CLASSES_ROOT\\CLSID: " + tools::ReasonText(opened));
  }
  for (const std::u16string& clsid : Subkeys(classes)) {
    // InprocServer32 is asked first, so a class with both kinds of server is listed as in-process.
    std::string server = Text(classes, (clsid + u"\\InprocServer32").c_str());
    std::string kind = "in-process";
    if (server.empty()) {
      server = Text(classes, (clsid + u"\\LocalServer32").c_str());
      kind = "local server";
    }
    const std::string progId = Text(classes, (clsid + u"\\ProgID").c_str());
    std::printf("%s %s \"%s\"\n    %s: %s\n", Utf8(clsid.c_str()).c_str(),
                progId.empty() ? "(no ProgID)" : progId.c_str(),
                Text(classes, clsid.c_str()).c_str(), kind.c_str(),
                server.empty() ? "(no server)" : server.c_str());
  }
  RegCloseKey(classes);
  return 0;
}

int Components() {
  HKEY components = nullptr;
  const char kPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\API\\Components";
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\API\\Components", 0,
                                    KEY_READ, &components);
  if (opened == ERROR_FILE_NOT_FOUND) {
    std::printf("no component is registered\n");
    return 0;
  }
  if (opened != ERROR_SUCCESS) return Fail(std::string("cannot read ") + kPath + ": " + tools::ReasonText(opened));
  const int status = PrintOrFail(components, kPath);
  RegCloseKey(components);
  return status;
}

int PrintKey(const char* path) {
  if (!path) {
    for (const Hive& hive : kHives) {
      // The first hive that fails ends the listing, and its status becomes the program's.
      if (const int status = PrintOrFail(hive.key, hive.name)) return status;
    }
    return 0;
  }
  const std::string text = path;
  for (const Hive& hive : kHives) {
    const std::string name = hive.name;
    // The backslash is part of the comparison: HKEY_CLASSES_ROOT\AppID matches, a longer word such
    // as HKEY_CLASSES_ROOTS does not. Case counts.
    if (text != name && text.rfind(name + "\\", 0) != 0) continue;
    // Skips the hive's name and the backslash: for HKEY_CLASSES_ROOT\AppID the name has 17
    // characters, and substr(18) gives AppID. The hive alone gives an empty string, which is
    // passed below as a null subkey to open the hive itself.
    const std::u16string sub =
        platform::Utf8ToUtf16(text.size() > name.size() ? text.substr(name.size() + 1) : "");
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(hive.key, sub.empty() ? nullptr : sub.c_str(), 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return Fail(std::string("no key ") + path);
    if (opened != ERROR_SUCCESS) return Fail("cannot read " + text + ": " + tools::ReasonText(opened));
    const int status = PrintOrFail(key, text);
    RegCloseKey(key);
    return status;
  }
  // Reached only when no hive name matched, since a matching hive returns from within the loop.
  return Fail(std::string(path) +
              " is in no hive (HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER)");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string refusal;
  if (command.empty()) {
    refusal = "no command";
  } else if (command != "classes" && command != "components" && command != "print") {
    refusal = "unknown command \"" + command + "\"";
  } else if (argc > (command == "print" ? 3 : 2)) {
    // print may have one argument more than the other commands, so the first one too many is
    // argv[3] for print and argv[2] otherwise. Accepted commands return from within this chain;
    // what gets past it is a refusal.
    refusal = "unexpected argument \"" + std::string(argv[command == "print" ? 3 : 2]) + "\"";
  } else if (command == "classes") {
    return Classes();
  } else if (command == "components") {
    return Components();
  } else {
    return PrintKey(argc == 3 ? argv[2] : nullptr);
  }
  std::fprintf(stderr, "quorin-registry: %s\n%s", refusal.c_str(), kUsage);
  return 2;
}
