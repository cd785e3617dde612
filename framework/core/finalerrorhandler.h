// The handlers through which failures that no caller can handle reach their owner, and
// MFinalErrorHandler, the last-resort handler of a module: it logs errors and writes a crash
// dump (with the flow log inside) for unhandled exceptions.
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "platform/crash/exception.h"

class MLogger;

// An error that arose outside any call of the client (a worker thread, an event, a callback).
class ISpontaneousErrorHandler {
 public:
  virtual void OnSpontaneousError(const MException& exception) = 0;
};

// A structured exception that nobody handled; the argument may be null.
class ICrashHandler {
 public:
  virtual void OnUnhandledException(EXCEPTION_POINTERS* exception) = 0;
};

// What a worker thread is given to report both kinds of failure.
class IThreadErrorHandler : public ISpontaneousErrorHandler, public ICrashHandler {};

class MFinalErrorHandler : public IThreadErrorHandler {
 public:
  // moduleName is the base name of the dump files; dumpFolder ends in a separator.
  MFinalErrorHandler(const MString& moduleName, const MString& dumpFolder);

  // Logs the chain as an Error record: its message, "\n\nError codes:\n" and the code list.
  void OnSpontaneousError(const MException& exception) override;
  // Writes <folder><module>.dmp (or, when that fails, the flow log into <folder><module>
  // _dump.log) and reports the outcome through OnSpontaneousError. Only the first of
  // overlapping calls does anything; nothing escapes.
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // The module logger that receives the records (not owned; null writes none). The module sets
  // it at start-up to its global logger.
  void SetLogger(MLogger* logger) { m_logger = logger; }
  MLogger* GetLogger() const { return m_logger; }

  // The text logged for a chain: its message, "\n\nError codes:\n" and its code list.
  static MString ReportText(const MException& exception);

  const MString& GetModuleName() const { return m_moduleName; }
  const MString& GetDumpFolder() const { return m_dumpFolder; }

 private:
  // Logs the formatted chain as an Error record at the given source lines.
  void LogChain(const MException& exception, int scopeLine, int recordLine);
  // Writes the flow log as text into path; false when the file cannot be written.
  static bool WriteFlowLogFile(const MString& path);

  MString m_moduleName;
  MString m_dumpFolder;
  MLogger* m_logger = nullptr;
};
