/*
 * Implements the module calls on top of two registries, one for shared objects and one for
 * resource data files. Names are first mapped to Linux paths; the load flags then choose the
 * registry, and paths are made canonical so that different spellings of one file meet in the same
 * entry. Wide and narrow forms share their helpers, which work in UTF-8. Failures go through Fail,
 * which sets the last error and returns the value that signals failure.
 */
#include "platform/resources/module.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/files/path.h"
#include "platform/resources/code_modules.h"
#include "platform/resources/copy_text.h"
#include "platform/resources/data_modules.h"
#include "platform/resources/module_name.h"
#include "platform/resources/utf.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace res = platform::resources;

namespace {

constexpr DWORD kDataFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
// LOAD_WITH_ALTERED_SEARCH_PATH is accepted but has no effect on the load.
constexpr DWORD kLoadFlags = kDataFlags | LOAD_WITH_ALTERED_SEARCH_PATH;
constexpr DWORD kHandleExFlags = GET_MODULE_HANDLE_EX_FLAG_PIN |
                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                 GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;

template <class T>
T Fail(DWORD error, T result = T()) {
  SetLastError(error);
  return result;
}

std::string Narrow(LPCWSTR text) { return res::Utf16ToUtf8(text); }

bool HasFolder(const std::string& path) { return path.find('/') != std::string::npos; }

// realpath, or empty with `error` set from errno.
std::string Canonical(const std::string& path, DWORD& error) {
  // With a null second argument realpath allocates the result, which has to be freed here. It
  // fails when the file does not exist, so this also tests for existence.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) {
    error = platform::Win32ErrorFromErrno(errno);
    return {};
  }
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool EndsWithDll(const std::string& path) {
  return path.size() >= 4 && (path.compare(path.size() - 4, 4, ".dll") == 0 ||
                              path.compare(path.size() - 4, 4, ".DLL") == 0);
}

HMODULE LoadData(const std::string& path) {
  DWORD error = 0;
  const std::string canonical = Canonical(path, error);
  if (canonical.empty()) return Fail<HMODULE>(error);
  HMODULE module = res::LoadDataModule(canonical, error);
  return module ? module : Fail<HMODULE>(error);
}

// Tries the name as given and then, for a ".dll" name, its Linux form: "QuorinApi.dll" first, then
// libQuorinApi.so.
HMODULE LoadCode(const std::string& path) {
  std::string candidates[] = {path, EndsWithDll(path) ? platform::LinuxModuleName(path) : path};
  DWORD error = ERROR_MOD_NOT_FOUND;
  for (const std::string& candidate : candidates) {
    std::string target = candidate;
    // Only a name with a folder is resolved; a bare one must reach the dynamic loader unchanged so
    // that its search applies.
    if (HasFolder(candidate)) {
      target = Canonical(candidate, error);
      // A file missing under the first name must not end the search, since the second may exist.
      if (target.empty()) continue;
    }
    if (HMODULE module = res::LoadCodeModule(target, error)) return module;
  }
  // `error` comes from the last failed attempt. A missing file is reported as a missing module;
  // other causes are passed on.
  return Fail<HMODULE>(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                           ? static_cast<DWORD>(ERROR_MOD_NOT_FOUND)
                           : error);
}

HMODULE Load(const std::string& mapped, HANDLE file, DWORD flags) {
  if (file || (flags & ~kLoadFlags) != 0) return Fail<HMODULE>(ERROR_INVALID_PARAMETER);
  if (mapped.empty()) return Fail<HMODULE>(ERROR_MOD_NOT_FOUND);
  // One data flag is enough to keep the file from being loaded as code, whatever other flags are
  // set.
  return (flags & kDataFlags) ? LoadData(mapped) : LoadCode(mapped);
}

HMODULE FindModule(const char* name) {
  if (!name) return res::MainModule();
  const std::string mapped = platform::MapPath(name);
  HMODULE module = nullptr;
  if (HasFolder(mapped)) {
    DWORD error = 0;
    module = res::FindCodeModuleByPath(Canonical(mapped, error));
  } else {
    // A bare name is looked up as the caller wrote it, not in its mapped form.
    module = res::FindCodeModuleByName(name);
  }
  return module ? module : Fail<HMODULE>(ERROR_MOD_NOT_FOUND);
}

BOOL HandleEx(DWORD flags, const void* name, bool wide, HMODULE* result) {
  if (!result) return Fail<BOOL>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  // *result is already null here, so no later failure leaves an old handle with the caller.
  const bool pin = flags & GET_MODULE_HANDLE_EX_FLAG_PIN;
  const bool unchanged = flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // Pinning changes the reference count, so it contradicts a request to leave the count alone.
  if ((flags & ~kHandleExFlags) != 0 || (pin && unchanged)) return Fail<BOOL>(ERROR_INVALID_PARAMETER);
  HMODULE module = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // Here `name` is an address inside the module and must not be read as text.
    module = res::CodeModuleFromAddress(name);
  } else if (!name) {
    module = res::MainModule();
  } else {
    module = FindModule(wide ? Narrow(static_cast<LPCWSTR>(name)).c_str() : static_cast<LPCSTR>(name));
  }
  // The reference is taken before the handle is handed out; if that fails, the caller gets no
  // handle.
  if (!module || (!unchanged && !res::AddCodeModuleReference(module, pin))) {
    return Fail<BOOL>(ERROR_MOD_NOT_FOUND);
  }
  *result = module;
  return TRUE;
}

template <class Char>
DWORD CopyFileName(std::basic_string_view<Char> path, Char* buffer, DWORD size) {
  if (!buffer && size) return Fail<DWORD>(ERROR_INVALID_PARAMETER);
  // Strictly less, to leave room for the NUL: a path of 10 characters needs size 11. With size 10
  // it is cut and the result is 10 with ERROR_INSUFFICIENT_BUFFER.
  if (path.size() < size) return static_cast<DWORD>(res::CopyCut(path, buffer, size));
  // Size 0 may come with a null buffer, so nothing is written and the result is 0.
  if (size > 0) res::CopyCut(path, buffer, size);
  return Fail<DWORD>(ERROR_INSUFFICIENT_BUFFER, size);
}

std::optional<std::string> ModulePath(HMODULE module) {
  auto path = res::CodeModulePath(module ? module : res::MainModule());
  if (!path) SetLastError(ERROR_MOD_NOT_FOUND);
  return path;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) { return LoadLibraryExA(fileName, nullptr, 0); }
HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
  if (!fileName) return Fail<HMODULE>(ERROR_INVALID_PARAMETER);
  return Load(platform::MapPath(fileName), file, flags);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  if (!fileName) return Fail<HMODULE>(ERROR_INVALID_PARAMETER);
  return Load(platform::MapPath(std::u16string_view(fileName)), file, flags);
}

BOOL FreeLibrary(HMODULE module) {
  // Data modules are tried first; a handle that is not released there must be a known code module.
  // Null does not stand for the program here.
  if (res::FreeDataModule(module)) return TRUE;
  if (module && res::IsCodeModule(module) && res::FreeCodeModule(module)) return TRUE;
  return Fail<BOOL>(ERROR_INVALID_HANDLE);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // Values below 0x10000 are ordinals or null rather than pointers to a name, so they are refused
  // before anything reads the text.
  if (reinterpret_cast<std::uintptr_t>(procName) < 0x10000) return Fail<FARPROC>(ERROR_PROC_NOT_FOUND);
  if (!module) module = res::MainModule();
  // A data module handle is refused here, because it has no symbols.
  if (!res::IsCodeModule(module)) return Fail<FARPROC>(ERROR_INVALID_HANDLE);
  void* symbol = res::CodeModuleSymbol(module, procName);
  return symbol ? reinterpret_cast<FARPROC>(symbol) : Fail<FARPROC>(ERROR_PROC_NOT_FOUND);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) { return FindModule(moduleName); }

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  // Null is passed on separately because Narrow would read through it.
  return moduleName ? FindModule(Narrow(moduleName).c_str()) : FindModule(nullptr);
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  return HandleEx(flags, moduleName, false, module);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  return HandleEx(flags, moduleName, true, module);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  const auto path = ModulePath(module);
  return path ? CopyFileName(std::string_view(*path), fileName, size) : 0;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  const auto path = ModulePath(module);
  if (!path) return 0;
  // Converted before the size check, so that `size` and the result count UTF-16 units.
  const std::u16string wide = res::Utf8ToUtf16(*path).value_or(u"");
  // An empty result means that the path was not valid UTF-8.
  if (wide.empty()) return Fail<DWORD>(ERROR_INVALID_DATA);
  return CopyFileName(std::u16string_view(wide), fileName, size);
}
