// How module names of this system's Windows form stand for the files on Linux.
//
//   library   "QuorinApi.dll"     <-> "libQuorinApi.so"
//   program   "QuorinServer.exe"  <-> "QuorinServer"
// A module is found by its base name with or without extension, in either form and any letter
// case: "QuorinApi.dll", "quorinapi", "libQuorinApi.so" all name libQuorinApi.so.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The Windows name of the module file `path`: "…/libQuorinApi.so" -> "QuorinApi.dll".
std::string WindowsModuleName(std::string_view path);

// The Linux file for a Windows module name, folder kept: "C/x/QuorinApi.dll" -> "C/x/libQuorinApi.so",
// "Server.exe" -> "Server"; other names unchanged.
std::string LinuxModuleName(std::string_view name);

// Whether `name` (as GetModuleHandle takes it) names the module file at `path`.
bool ModuleNameMatches(std::string_view path, std::string_view name);

}  // namespace platform
