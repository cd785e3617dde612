/*
 * Sends the module's records to one shared logger, built on the first call so that static
 * initialisers in other files can use it.
 */
#include "api/QuorinCtrls/quorinctrlslog.h"

#include "framework/core/mlocalisation.h"

MLogger& ControlsLogger() {
  static MLogger logger(MLocalisationHelper::GetCurrentModule(), _T("QuorinCtrls"),
                        _T("API\\Logging"));
  return logger;
}

void ControlsLog(int level, const TCHAR* location, const MString& message) {
  MLogRecord record(level);
  record.SetLocation(location);
  record.SetMessage(message);
  ControlsLogger().Log(record);
}
