/*
 * Builds a record per call and hands it to one logger, constructed on first use.
 */
#include "localisers/CoQuorinZeq/zeqlog.h"

void ZeqLog(int level, const TCHAR* location, const MString& message) {
  static MLogger logger(nullptr, _T("CoQuorinZeq"), _T("CoQuorinZeq\\Logging\\Modules"));
  MLogRecord record(level);
  record.SetLocation(location);
  record.SetMessage(message);
  logger.Log(record);
}
