// The registration command lines of a server executable (the server's library plus a thin
// main): "/RegServer" or "-RegServer" registers the module's classes as a local server,
// "/UnregServer" or "-UnregServer" removes them (case-insensitive). The main passes its
// library's module (a function of the library returning platform::ThisModule()).
#pragma once

#include <optional>

#include "platform/com/module.h"

namespace platform {

// The registration result when the command line holds one of the switches, else nullopt
// (the caller goes on with its other switches or runs the server).
std::optional<HRESULT> HandleServerCommandLine(int argc, const char* const* argv,
                                               CAtlModule& module);

}  // namespace platform
