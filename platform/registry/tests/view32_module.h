// Calls made from a source file compiled with QUORIN_VIEW32, like a 32-bit deliverable's.
#pragma once

#include "platform/registry/registry.h"

namespace view32 {

LONG SetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value);
LONG GetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD* value);

}  // namespace view32
