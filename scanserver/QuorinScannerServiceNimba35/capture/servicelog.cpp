#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

#include "scanserver/interfaces/scannerservice.h"

MLogger& GetServiceLogger() {
  static MLogger logger(nullptr, _T("QuorinScannerServiceNimba"),
                        static_cast<const TCHAR*>(MString(kScannerServiceKey) + _T("\\Logging\\Modules")));
  return logger;
}

void LogServiceError(const TCHAR* file, int line, const TCHAR* location, const MString& message) {
  MLogRecord record(MLogError);
  record.SetFile(file);
  record.SetLine(line);
  record.SetLocation(location);
  record.SetMessage(message);
  GetServiceLogger().Log(record);
}
