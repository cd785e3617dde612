// Helpers of the root module's tests: the messages a chain shows with the module's texts, the
// names in a chain, a fresh folder under the test's platform root, the text of a BSTR.
#pragma once

#include <functional>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "platform/oleaut/bstr.h"

namespace roottest {

// The process-wide formatter's message for chain, with the module's formatter installed.
MString MessageOf(const MException& chain);
// The name of error position of chain (-1: the outermost), empty outside.
MString ErrorName(const MException& chain, int position = -1);
// The value of parameter name of the outermost error that has it.
MString Parameter(const MException& chain, const TCHAR* name);
// Runs call, which must throw an MException, and returns it.
MException Caught(const std::function<void()>& call);
// A new empty folder under QUORIN_ROOT (a Linux path ending with '/').
std::string FreshFolder(const std::string& name);
// The UTF-8 form of text; "<null>" for a null BSTR.
std::string Text(BSTR text);

}  // namespace roottest
