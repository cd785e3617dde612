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

inline constexpr UINT kResourceTableFormat = 2;

// The numbered resource types the scripts know; others are named ("PNG", "WAVE").
inline constexpr UINT kResourceTypeBitmap = 2;
inline constexpr UINT kResourceTypeDialog = 5;
inline constexpr UINT kResourceTypeGroupIcon = 14;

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

// One resource of another kind: a file's bytes or an encoded dialog template. `typeName` is
// upper case and empty when the type is numbered.
struct ResourceData {
  UINT typeId;
  const char16_t* typeName;
  UINT id;
  UINT size;
  const unsigned char* bytes;
};

struct ResourceTable {
  UINT format;                    // kResourceTableFormat
  const ResourceString* strings;  // ascending ids
  UINT stringCount;
  const VersionResource* version;  // null when the module has no version information
  const ResourceData* data;        // in script order
  UINT dataCount;
};

}  // namespace platform

// Defined by the source generated from a module's resource script.
extern "C" const platform::ResourceTable* QuorinModuleResources();
