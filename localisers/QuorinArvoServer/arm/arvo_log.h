// The arm library's log: a level mask, the sink that receives its lines and the switch that
// turns on the sink's debugger-output copy (the driver's default text log, connected by the
// driver; lines are dropped while no sink is set), and the hexadecimal packet dumps.
#pragma once

#include <cstddef>
#include <functional>

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

namespace arvo {

inline constexpr DWORD LOG_ERR = 0x1;
inline constexpr DWORD LOG_INFO = 0x2;
inline constexpr DWORD LOG_ENG = 0x10000;
inline constexpr DWORD LOG_CMD = 0x20000;
inline constexpr DWORD LOG_PACKET = 0x40000;
inline constexpr DWORD LOG_ERRPACKET = 0x80000;
inline constexpr DWORD LOG_ALL = 0x7FFFFFFF;

inline constexpr unsigned kLogLineChars = 1024;

class cArvo_Log {
 public:
  using Sink = std::function<void(const TCHAR* line)>;
  using Switch = std::function<void()>;

  // The process-wide log of the arm library.
  static cArvo_Log& Instance();

  void SetMask(DWORD mask);
  DWORD Mask() const;
  bool Enabled(DWORD level) const { return (level & Mask()) != 0; }
  // Receives every line written; null drops them. Called on the writer's thread.
  void SetSink(Sink sink);
  // Called by SwitchOnDebuggerOutput; null for none.
  void SetDebuggerOutputSwitch(Switch debuggerOutput);
  // Turns on the debugger-output copy of the lines the sink receives (Connect does, each time).
  void SwitchOnDebuggerOutput();

  // A line (at most 1023 characters) when level shares a bit with the mask.
  void Write(DWORD level, const TCHAR* format, ...);
  // The header line, then bytesPerLine bytes a line: offset in four hexadecimal digits, ":",
  // the bytes in hexadecimal and as printable characters; "0000:" for no bytes.
  void Dump(DWORD level, const BYTE* bytes, size_t count, unsigned bytesPerLine,
            const TCHAR* format, ...);

  // The dump line of the count bytes from bytes[offset] on.
  static MString DumpLine(const BYTE* bytes, size_t count, size_t offset, unsigned bytesPerLine);

 private:
  cArvo_Log() = default;
  void Emit(const TCHAR* line);
};

}  // namespace arvo
