/*
 * Records failures that nobody handled and leaves files behind for them. An unhandled exception is
 * first noted in the module logger, then written as a crash dump, with the flow log as text when
 * the dump fails. The outcome becomes an MError that takes the same logging path as a spontaneous
 * error. A flag shared by the handlers of the module admits one unhandled exception at a time, and
 * catch-all blocks keep failures of the handling itself from escaping.
 */
#include "framework/core/finalerrorhandler.h"

#include <atomic>

#include "framework/core/crashdump.h"
#include "framework/core/flowlogfile.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MFinalErrorHandler);

namespace {

constexpr TCHAR kSourceFile[] = _T(".\\MFinalErrorHandler");
constexpr TCHAR kSpontaneousLocation[] = _T("MFinalErrorHandler::OnSpontaneousError()");
constexpr TCHAR kUnhandledLocation[] = _T("MFinalErrorHandler::OnUnhandledException()");

// Shared by all handler objects here, so an overlapping call on a different handler also returns
// at once.
std::atomic<bool> g_handlingUnhandled{false};

// Must be constructed only after the exchange returned false; otherwise a rejected call would
// clear the flag of the call still running. The destructor covers exits by exception too.
class HandlingFlag {
 public:
  ~HandlingFlag() { g_handlingUnhandled.store(false, std::memory_order_release); }
};

void LogError(MLogger* logger, const TCHAR* location, int line, const MString& message) {
  if (logger) logger->Log(MLogError, kSourceFile, line, location, message);
}

}  // namespace

MFinalErrorHandler::MFinalErrorHandler(const MString& moduleName, const MString& dumpFolder)
    : m_moduleName(moduleName), m_dumpFolder(dumpFolder) {}

MString MFinalErrorHandler::ReportText(const MException& exception) {
  MString codes;
  MErrorFormatter* formatter = GetErrorFormatter();
  MString message = formatter ? formatter->Format(exception, &codes)
                              : MString(_T("No error description available due to a configuration error."));
  // Format fills codes as a by-product; without a formatter they are built directly, so the code
  // list is present either way.
  if (!formatter) codes = MErrorFormatter::FormatCodes(exception);
  return message + _T("\n\nError codes:\n") + codes;
}

void MFinalErrorHandler::LogChain(const MException& exception, int scopeLine, int recordLine) {
  try {
    MLoggerScope scope(m_logger, kSpontaneousLocation, kSourceFile, scopeLine);
    LogError(m_logger, kSpontaneousLocation, recordLine, ReportText(exception));
  } catch (...) {
    // A handler of last resort reports nothing further.
  }
}

void MFinalErrorHandler::OnSpontaneousError(const MException& exception) {
  LogChain(exception, __LINE__, __LINE__);
}

bool MFinalErrorHandler::WriteFlowLogFile(const MString& path) {
  int fd = CreateCrashFile(path);
  if (fd < 0) return false;
  FlowLogFileStream stream(fd);
  // Without a flow logger the file stays empty and the result still reports success, since it
  // reflects only the file operations.
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(stream);
  return stream.Close();
}

void MFinalErrorHandler::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  try {
    FLOW_METHOD(MFinalErrorHandler, "OnUnhandledException");
    if (g_handlingUnhandled.exchange(true, std::memory_order_acq_rel)) return;
    HandlingFlag clearAtEnd;
    {
      // Logged before the dump is tried, so this record exists even if dumping never returns.
      MLoggerScope scope(m_logger, kUnhandledLocation, kSourceFile, __LINE__);
      LogError(m_logger, kUnhandledLocation, __LINE__, _T("An unhandled exception has been caught."));
    }
    MString dumpPath = m_dumpFolder + m_moduleName + _T(".dmp");
    int error = 0;
    bool dumped = false;
    try {
      // An MException here leaves dumped false and leads to the flow log fallback; any other
      // exception type goes to the outer catch and skips the report.
      dumped = WriteCrashDump(dumpPath, exception, &error);
    } catch (const MException& e) {
      LogChain(e, __LINE__, __LINE__);
      FLOW_DISMISSED();
    }
    if (!dumped) {
      try {
        WriteFlowLogFile(m_dumpFolder + m_moduleName + _T("_dump.log"));
      } catch (const MException& e) {
        LogChain(e, __LINE__, __LINE__);
        FLOW_DISMISSED();
      }
    }
    MError report(_T("MFinalErrorHandler"), _T("OnUnhandledException"),
                  dumped ? _T("UnhandledExceptionWithDump") : _T("UnhandledExceptionNoDump"));
    if (dumped) {
      report.AddParameter(_T("crashDumpFile"), dumpPath);
    } else {
      report.AddParameter(_T("errorCode"), static_cast<ULONG>(error));
    }
    // The call is virtual, so a derived class that overrides OnSpontaneousError receives this
    // report.
    OnSpontaneousError(MException(report));
  } catch (...) {
    // Nothing escapes the handler of last resort.
  }
}
