// Paths and helpers shared by the resource tests.
#pragma once

#include <string>

#include "platform/types/wintypes.h"

namespace resources_test {

// The satellite data file of the test module for `locale`.
std::string SatellitePath(const std::string& locale);
// A fresh copy of `source` under the test's platform root, named `name`.
std::string CopyToRoot(const std::string& source, const std::string& name);
// Loads the test module as code; fails the test when it cannot.
HMODULE LoadTestModule();

}  // namespace resources_test
