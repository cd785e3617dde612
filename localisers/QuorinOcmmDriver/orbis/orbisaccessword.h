// The access word of the Orbis server's diagnostic mode, a word the driver and the server
// share. It is configuration, kept in a file of the common application data folder that only
// its owner (this user or root) may read; without that file it is the word the server ships
// with. It is never logged, and never written into the driver's own settings file.
#pragma once

#include <string>

inline constexpr const char* kOrbisAccessWordFile =
    "C:\\ProgramData\\Quorin\\OCMM\\OrbisDiagnosticAccessWord";

// The first line of kOrbisAccessWordFile, or the shipped word when there is no such file;
// empty (no word: the mode cannot be turned on) for a file that is a link, not a regular file,
// owned by someone else or open to group or others.
std::string OrbisDiagnosticAccessWord();
