/*
 * Finds, loads, references and frees the program and its shared objects through the dynamic
 * loader, with the address of a link map as the module handle. Lookups by handle compare it with
 * the maps in the loader's list, so an unknown handle is not dereferenced there; the name found on
 * the way then serves to reopen the object without loading anything. The program is a special case
 * throughout: its loader name is empty, its path comes from /proc, and its reference is not
 * counted.
 */
#include "platform/resources/code_modules.h"

#include <dlfcn.h>
#include <link.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/resources/module_name.h"
#include "platform/types/winerror.h"

namespace platform::resources {
namespace {

void* MainHandle() {
  static void* const handle = dlopen(nullptr, RTLD_LAZY);
  return handle;
}

link_map* MainMap() {
  // Looked up once and kept; it stays null if the program's handle cannot be had, and then no walk
  // takes place.
  static link_map* const map = [] {
    link_map* lm = nullptr;
    if (MainHandle()) dlinfo(MainHandle(), RTLD_DI_LINKMAP, &lm);
    return lm;
  }();
  return map;
}

HMODULE ToHandle(link_map* lm) { return reinterpret_cast<HMODULE>(lm); }

template <class Visit>
struct WalkContext {
  link_map* head;
  Visit* visit;
  bool done;
};

// The first call walks the whole link map list itself, and the nonzero result ends the iteration.
// The phdr data is unused; dl_iterate_phdr serves for its lock.
template <class Visit>
int WalkCallback(dl_phdr_info*, size_t, void* data) {
  auto* ctx = static_cast<WalkContext<Visit>*>(data);
  if (!ctx->done) {
    ctx->done = true;
    for (link_map* lm = ctx->head; lm; lm = lm->l_next) {
      if ((*ctx->visit)(lm)) break;
    }
  }
  return 1;
}

// Runs `visit` on each loaded object, in load order, until it returns true. dl_iterate_phdr
// holds the loader's list lock, so no object is added or removed meanwhile.
template <class Visit>
void WalkLoadedObjects(Visit visit) {
  WalkContext<Visit> ctx{MainMap(), &visit, false};
  if (ctx.head) dl_iterate_phdr(&WalkCallback<Visit>, &ctx);
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  // readlink adds no NUL, so the length has to be passed on.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The loader's name of a loaded object; the program's is empty.
std::optional<std::string> LoaderName(HMODULE module) {
  // No value means not loaded, which callers must tell apart from the program's empty name. The
  // text is copied during the walk because the map may vanish once the lock is released.
  std::optional<std::string> name;
  WalkLoadedObjects([&](link_map* lm) {
    if (ToHandle(lm) != module) return false;
    name = lm == MainMap() ? std::string() : std::string(lm->l_name ? lm->l_name : "");
    return true;
  });
  return name;
}

// The object that holds `address`, or null.
HMODULE Owner(const void* address) {
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return ToHandle(lm);
}

}  // namespace

HMODULE MainModule() { return ToHandle(MainMap()); }

bool IsCodeModule(HMODULE module) { return module && LoaderName(module).has_value(); }

HMODULE LoadCodeModule(const std::string& path, DWORD& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // A file that exists but does not open, for instance because a dependency is missing, is
    // reported as a bad format, not as a missing module.
    error = access(path.c_str(), F_OK) == 0 ? ERROR_BAD_FORMAT : ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  link_map* lm = nullptr;
  // The other functions pass link maps to dlclose and compare them with dlopen results, so an
  // object whose handle differs from its map is refused.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || static_cast<void*>(lm) != handle) {
    dlclose(handle);
    error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  return ToHandle(lm);
}

bool FreeCodeModule(HMODULE module) {
  if (module == MainModule()) return true;
  return dlclose(module) == 0;
}

bool AddCodeModuleReference(HMODULE module, bool pin) {
  if (module == MainModule()) return true;
  const auto name = LoaderName(module);
  if (!name) return false;
  // RTLD_NOLOAD succeeds just for an object already loaded, and the success itself adds the
  // reference. On a match that handle is deliberately left open; if the name led to another
  // object, its reference is given back.
  void* handle = dlopen(name->c_str(), RTLD_LAZY | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
  if (handle == static_cast<void*>(module)) return true;
  if (handle) dlclose(handle);
  return false;
}

HMODULE FindCodeModuleByName(std::string_view name) {
  // The program is tested by its file path, as its loader name is empty and the walk skips it. No
  // reference is added for the module found.
  if (ModuleNameMatches(ProgramPath(), name)) return MainModule();
  HMODULE found = nullptr;
  WalkLoadedObjects([&](link_map* lm) {
    if (lm == MainMap() || !lm->l_name || !*lm->l_name || !ModuleNameMatches(lm->l_name, name)) {
      return false;
    }
    found = ToHandle(lm);
    return true;
  });
  return found;
}

HMODULE FindCodeModuleByPath(const std::string& canonicalPath) {
  // Canonical returns empty text on failure, which would otherwise compare equal to an empty path
  // and yield the program.
  if (canonicalPath.empty()) return nullptr;
  if (Canonical(ProgramPath()) == canonicalPath) return MainModule();
  // RTLD_NOLOAD matches the file of a loaded object and maps nothing.
  void* handle = dlopen(canonicalPath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  // Gives back just the reference this lookup took; the object stays loaded through those it had
  // before.
  dlclose(handle);
  return static_cast<HMODULE>(handle);
}

HMODULE CodeModuleFromAddress(const void* address) { return Owner(address); }

std::optional<std::string> CodeModulePath(HMODULE module) {
  auto name = LoaderName(module);
  if (!name) return std::nullopt;
  if (name->empty()) return ProgramPath();
  // A name without a leading slash is resolved against the current directory; if that fails, the
  // loader's name is returned as it stands.
  if ((*name)[0] != '/') {
    const std::string absolute = Canonical(*name);
    if (!absolute.empty()) return absolute;
  }
  return name;
}

void* CodeModuleSymbol(HMODULE module, const char* name) {
  const std::optional<std::string> loaderName = module ? LoaderName(module) : std::nullopt;
  if (!loaderName) return nullptr;
  if (module == MainModule()) {
    void* symbol = dlsym(MainHandle(), name);
    // dlsym also searches dependencies, so a symbol that another object defines is turned down
    // here.
    return symbol && Owner(symbol) == module ? symbol : nullptr;
  }
  // A link map is a handle of dlsym only once dlopen has opened its object (which gives it its
  // lookup scope); an object the program was linked with gets one here, with nothing loaded.
  void* handle = dlopen(loaderName->c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  return symbol && Owner(symbol) == module ? symbol : nullptr;
}

const ResourceTable* CodeModuleTable(HMODULE module) {
  void* symbol = CodeModuleSymbol(module, "QuorinModuleResources");
  if (!symbol) return nullptr;
  // The symbol is a function that returns the table. A table of another format is treated as none,
  // before its other fields are used.
  const ResourceTable* table = reinterpret_cast<const ResourceTable* (*)()>(symbol)();
  return table && table->format == kResourceTableFormat ? table : nullptr;
}

}  // namespace platform::resources
