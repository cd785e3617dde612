/*
 * Filters log records by severity and hands their formatted text to a logging device. MLogger
 * reads its settings once, in the constructor, and creates the device there; both Log overloads
 * end in the one that takes a record, which formats and writes under the lock. MLoggerScope builds
 * Flow records on entry and exit and sends them the same way.
 */
#include "framework/core/mlogger.h"

#include "framework/core/logescape.h"
#include "framework/core/mloggerfiler.h"
#include "framework/core/mloggersettings.h"
#include "framework/core/mloggertime.h"
#include "framework/core/mexception.h"

void MLogRecord::SetLine(int line) { m_line.Format(_T("%i"), line); }

const TCHAR* MLogRecord::LevelName(int level) {
  switch (level) {
    case MLogError:
      return _T("Error");
    case MLogWarning:
      return _T("Warning");
    case MLogMessage:
      return _T("Message");
    case MLogFlow:
      return _T("Flow");
    default:
      return _T("Unknown");
  }
}

MString MLogRecord::FormatText(const MString& time) const {
  // Each field stays on its own line: a message cannot forge another line of the log.
  MString text = time;
  text += _T("\n\t[Level]\t\t=\t");
  text += LevelName(m_level);
  text += _T("\n\t[File]\t\t=\t");
  text += EscapeLogText(m_file);
  text += _T("\n\t[Line]\t\t=\t");
  text += EscapeLogText(m_line);
  text += _T("\n\t[Location]\t=\t");
  text += EscapeLogText(m_location);
  text += _T("\n\t[Message]\t=\t");
  text += EscapeLogText(m_message);
  text += _T("\n\t[Action]\t=\t");
  text += EscapeLogText(m_action);
  return text;
}

MLogger::MLogger(HMODULE module, const TCHAR* moduleName, const TCHAR* loggingKey)
    : m_enabled(true), m_severity(0) {
  if (!moduleName || !*moduleName) {
    m_enabled = false;
    return;
  }
  const MLoggerSettings settings{MString(loggingKey)};
  // LogAllModules switches logging on for every module; only when it is off does the value named
  // after this module decide, with a default of off.
  settings.ReadOrCreateBool(_T("LogAllModules"), m_enabled, true);
  if (!m_enabled) {
    settings.ReadOrCreateBool(moduleName, m_enabled, false);
    if (!m_enabled) return;
  }
  MString device;
  settings.ReadOrCreateString(_T("LoggingDevice"), device, MString(_T("LogFile")));
  LONG severity = 0;
  settings.ReadOrCreateLong(_T("Severity"), severity, 0);
  m_severity = severity;
  if (device == _T("LogFile")) {
    m_device = std::make_unique<MLoggerFiler>(module, moduleName, loggingKey);
  }
  // Only "LogFile" creates a device; with another device name the logger disables itself.
  if (m_device) {
    m_device->LogHeader();
  } else {
    m_enabled = false;
  }
}

MLogger::~MLogger() = default;

bool MLogger::Log(const MLogRecord& record) {
  MMutexLock lock(m_lock);
  // Lower levels are more serious: severity 1 admits Error (0) and Warning (1) and drops Message
  // (2) and Flow (3).
  if (!m_enabled || !m_device || m_severity < record.GetLevel()) return true;
  try {
    return m_device->Write(record.FormatText(LogTimeText()));
  } catch (const MException&) {
    return false;
  }
}

bool MLogger::Log(int level, const TCHAR* file, int line, const TCHAR* location,
                  const TCHAR* message) {
  MLogRecord record(level);
  record.SetFile(MString(file));
  record.SetLine(line);
  record.SetLocation(MString(location));
  record.SetMessage(MString(message));
  return Log(record);
}

// The logger is kept only if it accepts Flow records, so a single null test later covers both
// cases.
MLoggerScope::MLoggerScope(MLogger* logger, const TCHAR* location, const TCHAR* file, int line)
    : m_logger(logger && logger->Accepts(MLogFlow) ? logger : nullptr),
      m_location(location),
      m_file(file) {
  LogFlow(_T("Entering %s"), line);
}

// The destructor does not know the line where the function was left, hence -1.
MLoggerScope::~MLoggerScope() { LogFlow(_T("Leaving %s"), -1); }

void MLoggerScope::LogFlow(const TCHAR* format, int line) const {
  if (!m_logger) return;
  try {
    MLogRecord record(MLogFlow);
    record.SetFile(MString(m_file));
    record.SetLine(line);
    record.SetLocation(MString(m_location));
    MString message;
    message.Format(format, m_location);
    record.SetMessage(message);
    m_logger->Log(record);
  } catch (const MException&) {
    // Logging never fails the caller (a record without storage is dropped).
  }
}
