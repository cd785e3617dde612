// The item status word of measurement items: severity in bits 28-31 (0 and 1 valid, 15 no
// data, anything else present but invalid), source in bits 20-27, code in bits 0-19. The
// functions take and return the fields in place (already shifted).
#pragma once

#include "platform/types/wintypes.h"

constexpr DWORD kStatusSeverityMask = 0xF0000000u;
constexpr DWORD kStatusSourceMask = 0x0FF00000u;
constexpr DWORD kStatusCodeMask = 0x000FFFFFu;

constexpr DWORD GetSeverity(DWORD status) { return status & kStatusSeverityMask; }
constexpr DWORD GetSource(DWORD status) { return status & kStatusSourceMask; }
constexpr DWORD GetCode(DWORD status) { return status & kStatusCodeMask; }
constexpr DWORD SetSeverity(DWORD severity, DWORD status) {
  return (status & ~kStatusSeverityMask) | (severity & kStatusSeverityMask);
}
constexpr DWORD SetSource(DWORD source, DWORD status) {
  return (status & ~kStatusSourceMask) | (source & kStatusSourceMask);
}
constexpr DWORD SetCode(DWORD code, DWORD status) {
  return (status & ~kStatusCodeMask) | (code & kStatusCodeMask);
}
constexpr DWORD MakeStatus(DWORD severity, DWORD source, DWORD code) {
  return SetSeverity(severity, SetSource(source, SetCode(code, 0)));
}
// True unless the severity is 15 (no data).
constexpr bool IsStatusDefined(DWORD status) {
  return GetSeverity(status) != kStatusSeverityMask;
}
// True when the severity is 0 or 1.
constexpr bool IsStatusValid(DWORD status) { return GetSeverity(status) <= 0x10000000u; }

// The names other modules use for the same operations.
constexpr DWORD PackBitFields(DWORD severity, DWORD source, DWORD code) {
  return MakeStatus(severity, source, code);
}
constexpr DWORD MakeStatusWord(DWORD severity, DWORD category, DWORD code) {
  return MakeStatus(severity, category, code);
}
constexpr bool IsStatusUsable(DWORD status) { return IsStatusDefined(status); }

inline constexpr DWORD StatusNoData = MakeStatus(0xF0000000u, 0, 0xFFFFFu);
inline constexpr DWORD StatusValid = MakeStatus(0, 0, 0);
