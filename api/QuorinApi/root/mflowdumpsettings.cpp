/*
 * Holds the default dump settings, both dumps switched off, and expands the placeholders of a log
 * file pattern. The short overload takes the current local time and passes it to the long one,
 * which does the replacing.
 */
#include "api/QuorinApi/root/mflowdumpsettings.h"

namespace {

// Cuts the text around the first match and leaves it alone when there is none. For "a_${time}.log"
// the match is at 2 and the key has 7 characters, so Left(2) and Right(13 - 2 - 7 = 4) keep "a_"
// and ".log".
void ReplaceFirst(MString& text, const TCHAR* placeholder, const MString& value) {
  const MString key(placeholder);
  const int at = text.Find(key);
  if (at < 0) return;
  text = text.Left(at) + value + text.Right(text.GetLength() - at - key.GetLength());
}

}  // namespace

MFlowDumpSettings::MFlowDumpSettings()
    : m_dumpOnCrashEnabled(false),
      m_dumpOnCrashLogFilePath(_T("C:\\Temp\\${moduleName}_crash_${time}.log")),
      m_dumpOnExitEnabled(false),
      m_dumpOnExitLogFilePath(_T("C:\\Temp\\${moduleName}_exit.log")) {}

MString ExpandLogFileTemplate(const MString& pattern, const MString& applicationName,
                              const MString& moduleName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return ExpandLogFileTemplate(pattern, applicationName, moduleName,
                               localtime_r(&now, &local) ? &local : nullptr);
}

MString ExpandLogFileTemplate(const MString& pattern, const MString& applicationName,
                              const MString& moduleName, const std::tm* localTime) {
  MString text = pattern;
  ReplaceFirst(text, _T("${applicationName}"), applicationName);
  ReplaceFirst(text, _T("${moduleName}"), moduleName);
  if (localTime) {
    MString time;
    // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 print as "199901".
    time.Format(_T("%04d%02d%02d_%02d%02d"), localTime->tm_year + 1900, localTime->tm_mon + 1,
                localTime->tm_mday, localTime->tm_hour, localTime->tm_min);
    ReplaceFirst(text, _T("${time}"), time);
  }
  return text;
}
