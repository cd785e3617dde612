// The scanner service's log: the module logger "QuorinScannerServiceNimba", set up from the
// sub-key Logging\Modules of the scanner service key on first use and kept for the process.
#pragma once

#include "framework/core/mlogger.h"
#include "framework/core/mstring.h"
#include "platform/types/hresult.h"

MLogger& GetServiceLogger();

// Writes an Error record of the service: source unit, line, location, message and action.
void LogServiceError(const TCHAR* file, int line, const TCHAR* location, const MString& message,
                     const MString& action = MString());
// The same as a Warning record.
void LogServiceWarning(const TCHAR* file, int line, const TCHAR* location, const MString& message);
// An Error record whose message is format with one result code.
void LogServiceResult(const TCHAR* file, int line, const TCHAR* location, const TCHAR* format,
                      HRESULT hr);

// The Flow records "Entering" and "Leaving" of a traced method of the service, in its log.
#define SERVICE_FLOW_SCOPE(file, location) \
  MLoggerScope serviceFlowScope_(&GetServiceLogger(), (location), (file), __LINE__)
