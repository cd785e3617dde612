// The module's string-table texts as the configuration windows show them.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "framework/core/mstring.h"
#include "platform/types/hresult.h"

MString ModuleText(UINT id);
// Text id filled with the code as an unsigned number (its "%08X").
MString Formatted(UINT id, HRESULT hr);
// Text id filled with detail (its "%s").
MString Formatted(UINT id, const MString& detail);
// The API error object's message; empty for null or when it cannot be read.
MString ErrorMessage(IQuorinApiError* error);
