// Kernel object handles: every HANDLE names a PlatformObject held in the process handle table,
// so that a stale or foreign handle is refused with ERROR_INVALID_HANDLE rather than followed.
#pragma once

#include <memory>

#include "platform/types/wintypes.h"

struct PlatformObject {
  virtual ~PlatformObject() = default;
};

namespace platform {

// Enters `object` in the handle table and returns its handle.
HANDLE RegisterHandle(std::shared_ptr<PlatformObject> object);

// The object behind `handle`, or null (last error ERROR_INVALID_HANDLE) for a handle not in
// the table. The object stays alive while the caller holds the result, even if closed.
std::shared_ptr<PlatformObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace platform

// Removes the handle from the table; the object goes when its last user lets go.
BOOL CloseHandle(HANDLE handle);
