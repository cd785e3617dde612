/*
 * Logs a caught exception chain as one record and, for COM methods, also turns it into an error
 * object.
 */
#include "api/QuorinApi/root/apilog.h"

#include "api/QuorinApi/root/ccomquorinapierror.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mlogger.h"

MLogger* GetApiLogger() {
  static MLogger logger(MLocalisationHelper::GetCurrentModule(), _T("QuorinApi"),
                        _T("API\\Logging"));
  return &logger;
}

void LogErrorEvent(const TCHAR* file, const MException& chain) noexcept {
  if (!GetErrorFormatter()) return;
  // An exception leaving a noexcept function would end the process, so a failure to format or log
  // is swallowed here.
  try {
    MLoggerScope scope(GetApiLogger(), _T("LogErrorEvent()"), file, 110);
    MString codes;
    const MString message = GetErrorFormatter()->Format(chain, &codes);
    GetApiLogger()->Log(MLogError, file, 118, _T("LogErrorEvent()"),
                        message + _T("\nError codes:\n") + codes);
  } catch (...) {
  }
}

HRESULT ReturnApiError(const TCHAR* file, const MException& chain, IQuorinApiError** error) {
  // Logged first, so the record is written even when the caller wants no error object.
  LogErrorEvent(file, chain);
  if (error) *error = CCoMQuorinApiError::CreateFromException(chain);
  return E_FAIL;
}
