// The platform root: the one folder that holds what Windows keeps in system places
// (registry hives, the common application data folder, the stand-in for C:\Temp).
#pragma once

#include <string>

namespace platform {

// QUORIN_ROOT when set, else $HOME/.local/share/quorin, or /var/lib/quorin for root.
std::string RootFolder();

// Creates `path` and any missing parents with mode 0700. True when it exists as a folder.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace platform
