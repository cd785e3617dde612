// Checks of exception chains for tests: the message the error formatter shows for a chain (with
// the module's texts), the names and parameters of its errors, the chain a call throws.
#pragma once

#include <functional>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

namespace chaintest {

// The error formatter with the module's messages (default 1000), as the API's root sets it up.
void InstallErrorMessages();
// The message the error formatter gives for chain, with the module's messages installed.
MString MessageOf(const MException& chain);
// The name of error position of chain (position -1: the outermost), empty outside.
MString ErrorName(const MException& chain, int position = -1);
// The parameter name of the outermost error that has it, empty when none has.
MString Parameter(const MException& chain, const TCHAR* name);
// True when chain holds an error named name.
bool Holds(const MException& chain, const TCHAR* name);
// Runs call, which must throw an MException, and returns it (empty, with a test failure, when
// it does not throw).
MException Caught(const std::function<void()>& call);

}  // namespace chaintest
