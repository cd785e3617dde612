/*
 * Each call builds one log record and passes it to a single driver logger, a function-local static
 * that C++ constructs only once, even if several threads log first.
 */
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

MLogger& GetDriverLogger() {
  static MLogger logger(nullptr, _T("QuorinKeskDscannerNimba"),
                        static_cast<const TCHAR*>(MString(kScannerServiceKey) + _T("\\Logging\\Modules")));
  return logger;
}

void LogDriverRecord(int level, const TCHAR* file, int line, const TCHAR* location,
                     const MString& message) {
  MLogRecord record(level);
  record.SetFile(file);
  record.SetLine(line);
  record.SetLocation(location);
  record.SetMessage(message);
  GetDriverLogger().Log(record);
}
