// The file that serves a COM class, as its registration names it.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

// The default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32, or of InprocServer32
// when inProcess is set, in the caller's registry view. False, path unchanged, when the key is
// missing or its default value is not a string.
bool GetComServerPath(const CLSID& clsid, bool inProcess, MString& path);
