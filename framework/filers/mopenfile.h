// OpenFileOrNull: the C run time's checked open of a file stream.
#pragma once

#include <cstdio>

#include "framework/core/mstring.h"

// Opens `name` with the fopen mode `mode` ("r", "w", "a", each optionally with "+", then "b"
// or "t"); the stream, or null when the name is empty or the file does not open. The caller
// closes the stream.
FILE* OpenFileOrNull(const MString& name, const MString& mode);
