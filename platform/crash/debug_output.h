// The debugger output channel. The text goes to the process's standard error in one write per
// call (so the texts of several threads do not mix), in UTF-8, where a debugger attached to the
// process or its log collector reads it. A null text writes nothing.
#pragma once

#include "platform/types/wintypes.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
