// The framework's debug text output. It is a sink: it accepts a printf format and its
// arguments and writes nothing.
#pragma once

#include "platform/chars/tchar.h"

void DebugPrintf(const TCHAR* format, ...);
