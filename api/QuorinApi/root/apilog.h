// The API module's logger and the one Error record a COM method writes for the exception chain
// it turns into an error object.
#pragma once

#include "api/interfaces/quorinapi.h"
#include "framework/core/mexception.h"

class MLogger;

// The logger of the API module, configured from the "API\Logging" key.
MLogger* GetApiLogger();

// Writes chain (message, "\nError codes:\n", the code list) as one Error record with the
// source file name file; never fails.
void LogErrorEvent(const TCHAR* file, const MException& chain) noexcept;

// The COM boundary: logs chain, stores a new error object in error when that is given, and
// returns E_FAIL.
HRESULT ReturnApiError(const TCHAR* file, const MException& chain, IQuorinApiError** error);
