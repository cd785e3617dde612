// The debugger output channel. Nothing listens unless the environment variable
// QUORIN_DEBUG_OUTPUT is set (not empty, not "0"), the stand-in for an attached debugger: then the
// text goes to the process's standard error in one write per call (so the texts of several
// threads do not mix), in UTF-8. A library's debugger output thus never reaches a client's
// terminal unless the client asks for it. A null text writes nothing.
#pragma once

#include "platform/types/wintypes.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
