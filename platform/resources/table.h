// The resource table of a module: what the build compiles into every module that has a
// resource script (see Resources.cmake) and what a resource data file holds.
//
// A module exports its table through the C function QuorinModuleResources; the module
// functions find it through the module handle, so every shared library and the program each
// answer with their own entries.
#pragma once

#include "platform/resources/version.h"
#include "platform/types/wintypes.h"

namespace platform {

inline constexpr UINT kResourceTableFormat = 1;

// One string-table entry; `text` holds `length` UTF-16 units and a NUL.
struct ResourceString {
  UINT id;
  UINT length;
  const char16_t* text;
};

// One StringFileInfo value; `block` is the eight hexadecimal digits of language and code
// page ("040904E4"), upper case. All three are NUL-terminated.
struct VersionString {
  const char16_t* block;
  const char16_t* name;
  const char16_t* value;
};

struct VersionResource {
  VS_FIXEDFILEINFO fixed;
  const DWORD* translations;  // language in the low word, code page in the high word
  UINT translationCount;
  const VersionString* strings;
  UINT stringCount;
};

struct ResourceTable {
  UINT format;                    // kResourceTableFormat
  const ResourceString* strings;  // ascending ids
  UINT stringCount;
  const VersionResource* version;  // null when the module has no version information
};

}  // namespace platform

// Defined by the source generated from a module's resource script.
extern "C" const platform::ResourceTable* QuorinModuleResources();
