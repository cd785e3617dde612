// Code modules: the program and the shared objects the dynamic loader holds. The handle of a
// code module is its loader link map (which glibc also uses as the dlopen handle); handles are
// checked against the loader's list before use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/resources/table.h"
#include "platform/types/wintypes.h"

namespace platform::resources {

HMODULE MainModule();
bool IsCodeModule(HMODULE module);

// dlopen of `path` (RTLD_NOW | RTLD_LOCAL); null with `error` set on failure.
HMODULE LoadCodeModule(const std::string& path, DWORD& error);
bool FreeCodeModule(HMODULE module);
// Another reference to a loaded module (pinned: never unloaded).
bool AddCodeModuleReference(HMODULE module, bool pin);

HMODULE FindCodeModuleByName(std::string_view name);
HMODULE FindCodeModuleByPath(const std::string& canonicalPath);
HMODULE CodeModuleFromAddress(const void* address);

// The module's file path (the program's through /proc/self/exe).
std::optional<std::string> CodeModulePath(HMODULE module);

// The table compiled into the module itself (not one of its dependencies), or null.
const ResourceTable* CodeModuleTable(HMODULE module);
void* CodeModuleSymbol(HMODULE module, const char* name);

}  // namespace platform::resources
