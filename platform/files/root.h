// The platform root: the one folder that holds what Windows keeps in system places
// (registry hives, the common application data folder, the stand-in for C:\Temp).
#pragma once

#include <string>

namespace platform {

// QUORIN_ROOT when set, else /var/lib/quorin for root, else .local/share/quorin in the user's
// home folder (HOME, or the user's record). Empty when no home folder is known: a root in a
// shared folder such as /tmp is never chosen.
std::string RootFolder();

// Creates `path` and any missing parents with mode 0700. True when it is then a folder of the
// calling user that nobody else may enter: one that existed with another owner or with rights
// for group or others is refused, not used.
bool EnsurePrivateFolder(const std::string& path);

}  // namespace platform
