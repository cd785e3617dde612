// Registers or unregisters deliverables, as regsvr32 does on Windows:
//   quorin-regsvr [--unregister] LIBRARY...
// Loads each library and calls its DllRegisterServer (DllUnregisterServer with --unregister)
// on the platform root (QUORIN_ROOT); says what it did for each, and exits with 1 at the first
// library that cannot be loaded, has no such export or fails.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "platform/time/last_error.h"
#include "tools/tool_text.h"

namespace {

constexpr char kUsage[] =
    "usage: quorin-regsvr [--unregister] LIBRARY...\n"
    "Registers each deliverable library (calls its DllRegisterServer) in the emulated registry\n"
    "of the platform root (QUORIN_ROOT, default ~/.local/share/quorin); with --unregister\n"
    "removes its entries (DllUnregisterServer). A server program registers itself with\n"
    "/RegServer and unregisters with /UnregServer instead.\n";

using Export = HRESULT (*)();

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::vector<const char*> libraries;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--unregister") || !std::strcmp(argv[i], "/u")) {
      unregister = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "quorin-regsvr: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else {
      libraries.push_back(argv[i]);
    }
  }
  if (libraries.empty()) {
    std::fprintf(stderr, "quorin-regsvr: no library named\n%s", kUsage);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  int status = 0;
  for (const char* library : libraries) {
    HMODULE module = LoadLibraryA(library);
    if (!module) {
      const DWORD error = GetLastError();
      const char* loader = dlerror();  // the dynamic loader's own account, where it has one
      std::fprintf(stderr, "quorin-regsvr: cannot load %s: %s%s%s\n", library,
                   tools::ReasonText(error).c_str(), loader ? "\n  the loader says: " : "",
                   loader ? loader : "");
      status = 1;
      break;
    }
    const auto call =
        reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (!call) {
      std::fprintf(stderr, "quorin-regsvr: %s has no %s: it is no deliverable library\n", library,
                   name);
      status = 1;
      break;
    }
    const HRESULT hr = call();
    if (hr != S_OK) {
      std::fprintf(stderr, "quorin-regsvr: %s of %s failed: %s\n", name, library,
                   tools::ReasonText(static_cast<DWORD>(hr)).c_str());
      status = 1;
      break;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", library);
  }
  CoUninitialize();
  return status;
}
