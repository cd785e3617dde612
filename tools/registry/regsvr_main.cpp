// Registers or unregisters deliverables, as regsvr32 does on Windows:
//   quorin-regsvr [--unregister] LIBRARY...
//   quorin-regsvr [--unregister] --all [FOLDER]
// Loads each library and calls its DllRegisterServer (DllUnregisterServer with --unregister)
// on the platform root (QUORIN_ROOT); says what it did for each, and exits with 1 at the first
// library that cannot be loaded, has no such export or fails. --all takes every library of
// FOLDER (default the installed lib/ beside this program's bin/) that has the export.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "platform/time/last_error.h"
#include "tools/tool_text.h"

namespace {

constexpr char kUsage[] =
    "usage: quorin-regsvr [--unregister] LIBRARY...\n"
    "       quorin-regsvr [--unregister] --all [FOLDER]\n"
    "Registers each deliverable library (calls its DllRegisterServer) in the emulated registry\n"
    "of the platform root (QUORIN_ROOT, default ~/.local/share/quorin); with --unregister\n"
    "removes its entries (DllUnregisterServer). --all registers every deliverable library of\n"
    "FOLDER, by default the installed lib/ folder beside this program's bin/: everything a\n"
    "configured machine needs. A server program registers itself with /RegServer and\n"
    "unregisters with /UnregServer instead.\n";

using Export = HRESULT (*)();

Export Find(HMODULE module, const char* name) {
  return reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The installed lib/ folder: ../lib from the folder of this program.
std::filesystem::path InstalledLibraries() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path().parent_path() / "lib";
}

// The shared libraries of folder that export name, in the order of their file names.
bool Deliverables(const std::filesystem::path& folder, const char* name, std::vector<std::string>* found) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (entry.path().extension() != ".so" || !entry.is_regular_file(error)) continue;
    HMODULE module = LoadLibraryA(entry.path().c_str());
    if (module && Find(module, name)) found->push_back(entry.path().string());
  }
  std::sort(found->begin(), found->end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, all = false;
  std::vector<std::string> libraries;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--unregister") || !std::strcmp(argv[i], "/u")) {
      unregister = true;
    } else if (!std::strcmp(argv[i], "--all")) {
      all = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "quorin-regsvr: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else {
      libraries.push_back(argv[i]);
    }
  }
  if (all && libraries.size() > 1) {
    std::fprintf(stderr, "quorin-regsvr: --all takes one folder\n%s", kUsage);
    return 2;
  }
  if (!all && libraries.empty()) {
    std::fprintf(stderr, "quorin-regsvr: no library named\n%s", kUsage);
    return 2;
  }
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  if (all) {
    const std::filesystem::path folder =
        libraries.empty() ? InstalledLibraries() : std::filesystem::path(libraries[0]);
    libraries.clear();
    if (!Deliverables(folder, name, &libraries)) {
      std::fprintf(stderr, "quorin-regsvr: cannot read the folder %s\n", folder.c_str());
      return 1;
    }
    if (libraries.empty()) {
      std::fprintf(stderr, "quorin-regsvr: no deliverable library in %s\n", folder.c_str());
      return 1;
    }
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int status = 0;
  for (const std::string& library : libraries) {
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
      const DWORD error = GetLastError();
      const char* loader = dlerror();  // the dynamic loader's own account, where it has one
      std::fprintf(stderr, "quorin-regsvr: cannot load %s: %s%s%s\n", library.c_str(),
                   tools::ReasonText(error).c_str(), loader ? "\n  the loader says: " : "",
                   loader ? loader : "");
      status = 1;
      break;
    }
    const Export call = Find(module, name);
    if (!call) {
      std::fprintf(stderr, "quorin-regsvr: %s has no %s: it is no deliverable library\n",
                   library.c_str(), name);
      status = 1;
      break;
    }
    const HRESULT hr = call();
    if (hr != S_OK) {
      std::fprintf(stderr, "quorin-regsvr: %s of %s failed: %s\n", name, library.c_str(),
                   tools::ReasonText(static_cast<DWORD>(hr)).c_str());
      status = 1;
      break;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", library.c_str());
  }
  CoUninitialize();
  return status;
}
