// The module logger: MLogger passes the records its configured severity admits to its logging
// device; MLogRecord is one record, MLoggerScope logs entering and leaving a function.
#pragma once

#include <memory>

#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

// Record levels; a logger writes the levels up to its severity.
enum MLogLevel : int { MLogError = 0, MLogWarning = 1, MLogMessage = 2, MLogFlow = 3 };

class MLogRecord {
 public:
  explicit MLogRecord(int level = MLogError) : m_level(level) {}

  void SetLevel(int level) { m_level = level; }
  void SetFile(const MString& file) { m_file = file; }
  // The line as decimal text.
  void SetLine(int line);
  void SetLocation(const MString& location) { m_location = location; }
  void SetMessage(const MString& message) { m_message = message; }
  void SetAction(const MString& action) { m_action = action; }

  int GetLevel() const { return m_level; }
  const MString& GetFile() const { return m_file; }
  const MString& GetLine() const { return m_line; }
  const MString& GetLocation() const { return m_location; }
  const MString& GetMessage() const { return m_message; }
  const MString& GetAction() const { return m_action; }

  // "Error", "Warning", "Message", "Flow" or "Unknown".
  static const TCHAR* LevelName(int level);
  // The record's text under the time text: six tab-introduced lines, each field with its
  // control characters escaped (EscapeLogText), so that a field never breaks its line.
  MString FormatText(const MString& time) const;

 private:
  int m_level;
  MString m_file;
  MString m_line;
  MString m_location;
  MString m_message;
  MString m_action;
};

class MLoggingDevice {
 public:
  virtual ~MLoggingDevice() = default;
  virtual bool LogHeader() = 0;
  virtual bool Write(const MString& text) = 0;
};

class MLogger {
 public:
  // Configured from the values under loggingKey (below the brand key, in HKEY_LOCAL_MACHINE);
  // an empty module name gives a disabled logger and leaves the registry alone.
  MLogger(HMODULE module, const TCHAR* moduleName, const TCHAR* loggingKey);
  ~MLogger();
  MLogger(const MLogger&) = delete;
  MLogger& operator=(const MLogger&) = delete;

  // Writes the record when enabled and its level is within the severity, returning the
  // device's result; true when nothing is to be written.
  bool Log(const MLogRecord& record);
  bool Log(int level, const TCHAR* file, int line, const TCHAR* location, const TCHAR* message);

  bool IsEnabled() const { return m_enabled; }
  int GetSeverity() const { return m_severity; }
  // Whether Log would write a record of the level (the settings are fixed at construction).
  bool Accepts(int level) const { return m_enabled && m_device && m_severity >= level; }
  MLoggingDevice* GetDevice() const { return m_device.get(); }

 private:
  bool m_enabled;
  std::unique_ptr<MLoggingDevice> m_device;
  MMutex m_lock;
  int m_severity;
};

class MLoggerScope {
 public:
  // Logs the Flow record "Entering <location>" with file and line; a null logger, or one that
  // does not log Flow records, logs nothing (and nothing is formatted). location and file
  // must outlive the scope.
  MLoggerScope(MLogger* logger, const TCHAR* location, const TCHAR* file, int line);
  // Logs "Leaving <location>" with the line -1.
  ~MLoggerScope();
  MLoggerScope(const MLoggerScope&) = delete;
  MLoggerScope& operator=(const MLoggerScope&) = delete;

 private:
  void LogFlow(const TCHAR* format, int line) const;

  MLogger* m_logger;
  const TCHAR* m_location;
  const TCHAR* m_file;
};
