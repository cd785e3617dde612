// Fuzz target: a LoggingSettings document put into the API settings; a refused document
// changes nothing, an accepted one writes a document that reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/QuorinApi/root/mquorinapisettings.h"
#include "framework/core/mexception.h"
#include "framework/core/mtextfile.h"

namespace {

bool Same(const MFlowDumpSettings& a, const MFlowDumpSettings& b) {
  return a.m_dumpOnCrashEnabled == b.m_dumpOnCrashEnabled &&
         a.m_dumpOnExitEnabled == b.m_dumpOnExitEnabled &&
         a.m_dumpOnCrashLogFilePath == b.m_dumpOnCrashLogFilePath &&
         a.m_dumpOnExitLogFilePath == b.m_dumpOnExitLogFilePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text(
      MTextFile::DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size)).c_str());
  try {
    MQuorinApiSettings settings;
    const MFlowDumpSettings before = settings.GetFlowDumpSettings();
    if (!settings.ReadLoggingSettings(text)) {
      if (!Same(before, settings.GetFlowDumpSettings())) __builtin_trap();
      return 0;
    }
    MString written;
    if (!settings.WriteLoggingSettings(&written)) __builtin_trap();
    MQuorinApiSettings copy;
    if (!copy.ReadLoggingSettings(written)) __builtin_trap();
    if (!Same(copy.GetFlowDumpSettings(), settings.GetFlowDumpSettings())) __builtin_trap();
  } catch (const MException&) {
  }
  return 0;
}
