#include "framework/core/mdiagnosticsatl.h"

#include <atomic>
#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mlogger.h"
#include "platform/chars/utf.h"
#include "platform/com/atlerror.h"

namespace {

constexpr TCHAR kDiagnosticsSourceFile[] = _T(".\\MDiagnosticsAtl");
constexpr TCHAR kLocation[] = _T("MDiagnosticsAtl::MExceptionAsErrorinfo");

std::atomic<MLogger*> g_logger{nullptr};

void LogChain(MLogger* logger, const MException& chain) {
  if (!logger) return;
  MString codes;
  MErrorFormatter* formatter = GetErrorFormatter();
  const MString message =
      formatter ? formatter->Format(chain, &codes)
                : MString(_T("No error description available due to a configuration error."));
  if (!formatter) codes = MErrorFormatter::FormatCodes(chain);
  MLogRecord record(MLogError);
  record.SetFile(kDiagnosticsSourceFile);
  record.SetLine(25);
  record.SetLocation(kLocation);
  record.SetMessage(message + _T("\nError codes:\n") + codes);
  logger->Log(record);
}

}  // namespace

void MDiagnosticsAtl::SetLogger(MLogger* logger) { g_logger.store(logger); }

MLogger* MDiagnosticsAtl::GetLogger() { return g_logger.load(); }

HRESULT MDiagnosticsAtl::MExceptionAsErrorinfo(REFCLSID clsid, const MException& chain,
                                               REFIID iid, HRESULT hr) {
  MLogger* logger = GetLogger();
  MLoggerScope scope(logger, kLocation, kDiagnosticsSourceFile, 20);
  try {
    LogChain(logger, chain);
  } catch (const MException&) {
    // The error information is set whether or not the record could be written.
  }
  MString document;
  if (!WriteExceptionChain(chain, document)) document = MString();
  const std::u16string description =
      platform::ToTString<char16_t>(std::basic_string_view<TCHAR>(static_cast<const TCHAR*>(document)));
  return AtlSetErrorInfo(clsid, description.c_str(), 0, nullptr, iid, hr, nullptr);
}
