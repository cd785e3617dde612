// The arm library's log and packet dumps.
#include "localisers/QuorinArvoServer/arm/arvo_log.h"

#include <atomic>
#include <mutex>

#include "platform/format/printf.h"

namespace arvo {
namespace {

// Filters log lines by a level mask, formats them into fixed buffers and hands them to a
// replaceable sink. Write and Dump test the mask first, then pass each finished line to Emit,
// which calls the sink under sinkLock. The same lock covers replacing the sink or the switch,
// while the atomic mask is read without it.
std::atomic<DWORD> logMask{LOG_ERR};
std::mutex sinkLock;

const TCHAR kHex[] = _T("0123456789ABCDEF");

}  // namespace

cArvo_Log& cArvo_Log::Instance() {
  static cArvo_Log log;
  return log;
}

void cArvo_Log::SetMask(DWORD mask) { logMask = mask; }
DWORD cArvo_Log::Mask() const { return logMask; }

namespace {
cArvo_Log::Sink& CurrentSink() {
  static auto* sink = new cArvo_Log::Sink;  // lives to process exit
  return *sink;
}
cArvo_Log::Switch& CurrentSwitch() {
  static auto* debuggerOutput = new cArvo_Log::Switch;  // lives to process exit
  return *debuggerOutput;
}
}  // namespace

void cArvo_Log::SetSink(Sink sink) {
  std::lock_guard guard(sinkLock);
  CurrentSink() = std::move(sink);
}

void cArvo_Log::SetDebuggerOutputSwitch(Switch debuggerOutput) {
  std::lock_guard guard(sinkLock);
  CurrentSwitch() = std::move(debuggerOutput);
}

void cArvo_Log::SwitchOnDebuggerOutput() {
  std::lock_guard guard(sinkLock);
  if (CurrentSwitch()) CurrentSwitch()();
}

// The sink runs with the non-recursive sinkLock held, so it must not log or replace the sink
// itself, or it would deadlock.
void cArvo_Log::Emit(const TCHAR* line) {
  std::lock_guard guard(sinkLock);
  if (CurrentSink()) CurrentSink()(line);
}

void cArvo_Log::Write(DWORD level, const TCHAR* format, ...) {
  if (!Enabled(level)) return;
  TCHAR line[kLogLineChars];
  va_list args;
  va_start(args, format);
  platform::VFormat(line, kLogLineChars, format, args);
  va_end(args);
  Emit(line);
}

// For 16 bytes a line the width is 72: hexadecimal pairs start at column 7 and the characters fill
// columns 56 to 71. bytes is the start of the whole buffer, and count covers this line only.
MString cArvo_Log::DumpLine(const BYTE* bytes, size_t count, size_t offset,
                            unsigned bytesPerLine) {
  unsigned width = 4 * bytesPerLine + 8;
  TCHAR line[kLogLineChars];
  if (width >= kLogLineChars) width = kLogLineChars - 1;
  for (unsigned i = 0; i < width; ++i) line[i] = _T(' ');
  line[width] = 0;
  for (int d = 0; d < 4; ++d) line[d] = kHex[(offset >> (12 - 4 * d)) & 0xF];
  line[4] = _T(':');
  for (size_t k = 0; k < count && k < bytesPerLine; ++k) {
    BYTE b = bytes[offset + k];
    size_t hex = 7 + 3 * k;
    size_t text = 3 * bytesPerLine + 8 + k;
    // Matters when the width was cut to the buffer. The character column always lies right of its
    // hexadecimal pair, so this one test bounds both.
    if (text >= width) break;
    line[hex] = kHex[b >> 4];
    line[hex + 1] = kHex[b & 0xF];
    line[text] = (b > 0x20 && b < 0x7F) ? static_cast<TCHAR>(b) : _T('.');
  }
  return MString(line);
}

void cArvo_Log::Dump(DWORD level, const BYTE* bytes, size_t count, unsigned bytesPerLine,
                     const TCHAR* format, ...) {
  // Zero bytes a line would keep the loop below from advancing.
  if (!Enabled(level) || bytesPerLine == 0) return;
  TCHAR header[kLogLineChars];
  va_list args;
  va_start(args, format);
  platform::VFormat(header, kLogLineChars, format, args);
  va_end(args);
  Emit(header);
  if (count == 0) {
    Emit(_T("0000:"));
    return;
  }
  for (size_t offset = 0; offset < count; offset += bytesPerLine) {
    // The last line may be short: 20 bytes at 16 a line give 16, then 4.
    size_t n = count - offset < bytesPerLine ? count - offset : bytesPerLine;
    MString line = DumpLine(bytes, n, offset, bytesPerLine);
    Emit(line);
  }
}

}  // namespace arvo
