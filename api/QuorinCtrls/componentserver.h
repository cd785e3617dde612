// The components key names classes that run in the client's process: a class whose server file,
// or the folder of that file, others than its owner may write is refused.
#pragma once

#include "framework/core/mstring.h"
#include "platform/guid/guid.h"

// True when clsid's registered server file (in-process or local) and its folder are writable
// only by their owner; reason says why not. A class without a server file is left to
// activation.
bool IsComponentServerProtected(const CLSID& clsid, MString* reason);

// The same for the class a ProgID names; true for an unknown ProgID (activation then fails).
bool IsComponentProgIdProtected(const char16_t* progId, MString* reason);
