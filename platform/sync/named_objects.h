// Named events, mutexes and semaphores, shared within the process by name.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sync/waitable.h"

namespace platform {

// The key of an object name given in UTF-8 or UTF-16; empty for a null name.
std::string ObjectName(const char* name);
std::string ObjectName(const char16_t* name);

// A handle to the object called `name`, made by `make` when there is none (always for an
// empty name). The last error is then ERROR_ALREADY_EXISTS for an existing object, else 0.
// Null (ERROR_INVALID_HANDLE) when the name belongs to an object that fails `is_kind`.
HANDLE CreateNamedObject(const std::string& name,
                         const std::function<std::shared_ptr<Waitable>()>& make,
                         const std::function<bool(const Waitable&)>& is_kind);

}  // namespace platform
