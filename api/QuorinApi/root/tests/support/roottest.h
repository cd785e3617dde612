// Helpers of the root module's tests: the messages a chain shows with the module's texts, the
// names in a chain, a fresh folder under the test's platform root, the text of a BSTR.
#pragma once

#include <string>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/chaintest.h"
#include "platform/oleaut/bstr.h"

namespace roottest {

// The chain checks, shared with the other tests.
using chaintest::Caught;
using chaintest::ErrorName;
using chaintest::MessageOf;
using chaintest::Parameter;

// A new empty folder under QUORIN_ROOT (a Linux path ending with '/').
std::string FreshFolder(const std::string& name);
// The UTF-8 form of text; "<null>" for a null BSTR.
std::string Text(BSTR text);

}  // namespace roottest
