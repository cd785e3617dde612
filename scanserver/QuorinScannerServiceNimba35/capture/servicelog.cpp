/*
 * Turns the service's error, warning and result reports into log records: the three writers pass
 * through one file-local helper, which fills an MLogRecord and hands it to the single logger.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

#include "scanserver/interfaces/scannerservice.h"

// The function-local static is built during the first call, and concurrent first callers wait
// until that is done.
MLogger& GetServiceLogger() {
  static MLogger logger(nullptr, _T("QuorinScannerServiceNimba"),
                        static_cast<const TCHAR*>(MString(kScannerServiceKey) + _T("\\Logging\\Modules")));
  return logger;
}

namespace {

void LogServiceRecord(int level, const TCHAR* file, int line, const TCHAR* location,
                      const MString& message, const MString& action = MString()) {
  MLogRecord record(level);
  record.SetFile(file);
  record.SetLine(line);
  record.SetLocation(location);
  record.SetMessage(message);
  record.SetAction(action);
  GetServiceLogger().Log(record);
}

}  // namespace

void LogServiceError(const TCHAR* file, int line, const TCHAR* location, const MString& message,
                     const MString& action) {
  LogServiceRecord(MLogError, file, line, location, message, action);
}

void LogServiceWarning(const TCHAR* file, int line, const TCHAR* location, const MString& message) {
  LogServiceRecord(MLogWarning, file, line, location, message);
}

// Writes at Error level whatever hr is. format must take exactly one unsigned argument; with %08X,
// E_FAIL prints as 80004005.
void LogServiceResult(const TCHAR* file, int line, const TCHAR* location, const TCHAR* format,
                      HRESULT hr) {
  MString message;
  message.Format(format, static_cast<unsigned>(hr));
  LogServiceRecord(MLogError, file, line, location, message);
}
