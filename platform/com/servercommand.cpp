/*
 * Handles the switches that make a server executable register or unregister itself.
 * HandleServerCommandLine looks for the first known switch, has the module do the work, and passes
 * the result through Report, which prints the outcome and returns the same HRESULT. An empty
 * optional tells the caller that neither switch was given.
 */
#include "platform/com/servercommand.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/chars/utf.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace platform {

namespace {

// Takes "/RegServer" and "-regserver" alike, but the whole word must match. The casts matter
// because tolower is undefined for negative char values.
bool SwitchIs(std::string_view arg, std::string_view name) {
  if (arg.empty() || (arg.front() != '/' && arg.front() != '-')) return false;
  arg.remove_prefix(1);
  if (arg.size() != name.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(arg[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// Says on the standard output what the command did: each class of the module with its ProgID,
// or the failure.
HRESULT Report(HRESULT hr, bool registering, const CAtlModule& module) {
  const std::string path = Utf16ToUtf8(module.ModulePath());
  if (hr != S_OK) {
    std::printf("%s: %s failed with 0x%08X\n", path.c_str(),
                registering ? "registration" : "unregistration", static_cast<unsigned>(hr));
    return hr;
  }
  std::printf("%s %s as a local server:\n", registering ? "registered" : "unregistered",
              path.c_str());
  for (const ObjectMapEntry& entry : module.ObjectMap()) {
    // A braced GUID has 38 characters, plus the terminator.
    char16_t clsid[39];
    StringFromGUID2(*entry.clsid, clsid, 39);
    char16_t progId[256] = {};
    // RegGetValueW counts bytes, so this is 512, not 256.
    DWORD size = sizeof(progId);
    const std::u16string key = u"CLSID\\" + std::u16string(clsid) + u"\\ProgID";
    // The ProgID is read back only after registering; when it cannot be read, the class is listed
    // with its CLSID alone.
    if (!registering || RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ,
                                     nullptr, progId, &size) != ERROR_SUCCESS) {
      progId[0] = 0;
    }
    std::printf("  %s %s\n", Utf16ToUtf8(clsid).c_str(), Utf16ToUtf8(progId).c_str());
  }
  std::fflush(stdout);
  return hr;
}

}  // namespace

std::optional<HRESULT> HandleServerCommandLine(int argc, const char* const* argv,
                                               CAtlModule& module) {
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (SwitchIs(argv[i], "RegServer")) {
      return Report(module.RegisterServer(ServerKind::LocalServer), true, module);
    }
    if (SwitchIs(argv[i], "UnregServer")) {
      return Report(module.UnregisterServer(ServerKind::LocalServer), false, module);
    }
  }
  return std::nullopt;
}

}  // namespace platform
