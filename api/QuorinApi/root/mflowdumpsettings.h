// The flow-log dump switches of the API settings (on a crash, on exit) and the expansion of
// the dump files' name patterns.
#pragma once

#include <ctime>

#include "framework/core/mstring.h"

class MFlowDumpSettings {
 public:
  MFlowDumpSettings();

  bool GetDumpOnExitEnabled() const { return m_dumpOnExitEnabled; }
  MString GetDumpOnCrashLogFilePath() const { return m_dumpOnCrashLogFilePath; }
  MString GetDumpOnExitLogFilePath() const { return m_dumpOnExitLogFilePath; }

  bool m_dumpOnCrashEnabled;
  MString m_dumpOnCrashLogFilePath;
  bool m_dumpOnExitEnabled;
  MString m_dumpOnExitLogFilePath;
};

// Replaces the first "${applicationName}", "${moduleName}" and "${time}" of pattern by the
// application name, the module name and the current local time ("YYYYMMDD_hhmm"); "${time}"
// stays when the local time cannot be had.
MString ExpandLogFileTemplate(const MString& pattern, const MString& applicationName,
                              const MString& moduleName);
// The same with a given local time; null stands for a failed conversion.
MString ExpandLogFileTemplate(const MString& pattern, const MString& applicationName,
                              const MString& moduleName, const std::tm* localTime);
