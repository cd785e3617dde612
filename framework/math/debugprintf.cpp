/*
 * Arguments are still evaluated at the call, though nothing reads them.
 */
#include "framework/math/debugprintf.h"

void DebugPrintf(const TCHAR* /*format*/, ...) {}
