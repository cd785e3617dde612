// The scanner service's log: the module logger "QuorinScannerServiceNimba", set up from the
// sub-key Logging\Modules of the scanner service key on first use and kept for the process.
#pragma once

#include "framework/core/mlogger.h"
#include "framework/core/mstring.h"

MLogger& GetServiceLogger();

// Writes an Error record of the service: source unit, line, location and message.
void LogServiceError(const TCHAR* file, int line, const TCHAR* location, const MString& message);
