// The scanner driver's log and the registry key of the scanner service, under which the image
// acquisition reads its settings.
#pragma once

#include "framework/core/mlogger.h"
#include "framework/core/mstring.h"
#include "scanserver/interfaces/scannerservice.h"

// The driver's module logger "QuorinKeskDscannerNimba", set up from the sub-key
// Logging\Modules of the scanner service key on first use and kept for the process.
MLogger& GetDriverLogger();

// Logs a record of the level at this source file's line with the location and message.
void LogDriverRecord(int level, const TCHAR* file, int line, const TCHAR* location,
                     const MString& message);
