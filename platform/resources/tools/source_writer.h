// Writes the C++ source that compiles a resource script into a module.
#pragma once

#include <string>

#include "platform/resources/script.h"

namespace platform::resources {

std::string WriteTableSource(const ResourceScript& script, const std::string& scriptName);

}  // namespace platform::resources
