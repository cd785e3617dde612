// cArvo_Result: the outcome of every link operation, a stack of up to 32 errors, and the table
// of link error codes with their printed names.
#pragma once

#include <cstdarg>

#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"
#include "framework/core/mstring.h"

namespace arvo {

// Link error codes.
inline constexpr DWORD ERR_OK = 0x00000000;
inline constexpr DWORD ERR_COMM_OPEN = 0x00200001;
inline constexpr DWORD ERR_COMM_CLOSE = 0x00200002;
inline constexpr DWORD ERR_COMM_READ = 0x00200003;
inline constexpr DWORD ERR_COMM_READ_TIMEOUT = 0x1020000F;
inline constexpr DWORD ERR_COMM_WRITE = 0x00200004;
inline constexpr DWORD ERR_COMM_WRITE_TIMEOUT = 0x2020000F;
inline constexpr DWORD ERR_COMM_PURGE = 0x00200005;
inline constexpr DWORD ERR_PACKET_OVERFLOW = 0x0040000E;
inline constexpr DWORD ERR_PACKET_STX = 0x00400006;
inline constexpr DWORD ERR_PACKET_ETX = 0x00400007;
inline constexpr DWORD ERR_PACKET_EMPTY = 0x00400008;
inline constexpr DWORD ERR_PACKET_CHECKSUM = 0x0040000D;
inline constexpr DWORD ERR_PACKET_SPECIAL_CHAR = 0x0040000A;
inline constexpr DWORD ERR_PACKET_DATA_OUTSIDE = 0x00400009;
inline constexpr DWORD ERR_NAK = 0x0000000C;
inline constexpr DWORD ERR_REPLY_SIZE = 0x00000012;
inline constexpr DWORD ERR_REPLY_WRONG = 0x00000013;
inline constexpr DWORD ERR_REPLY_BUFFER_OVERFLOW = 0x0000000E;
inline constexpr DWORD ERR_PARAMETER = 0x0000000B;
inline constexpr DWORD ERR_FILE_OPEN = 0x10800001;
inline constexpr DWORD ERR_FILE_READ = 0x10800003;
inline constexpr DWORD ERR_FILE_WRITE = 0x20800004;
inline constexpr DWORD ERR_FILE_READ_PARAMETER = 0x1080000B;
inline constexpr DWORD ERR_CMDQUEUE = 0x00000014;
inline constexpr DWORD ERR_SHUTDOWN_INPROGRESS = 0x00000015;
inline constexpr DWORD ERR_WAIT_FAILED = 0x00100016;
inline constexpr DWORD ERR_THREAD = 0x00000018;
inline constexpr DWORD ERR_COMM_NOT_CONNECTED = 0x00200019;
// TCP transport codes, without a table entry.
inline constexpr DWORD ERR_TCP_CONNECT_TIMEOUT = 27;
inline constexpr DWORD ERR_TCP_CONNECT_FAILED = 28;
inline constexpr DWORD ERR_TCP_SEND_TIMEOUT = 29;
inline constexpr DWORD ERR_TCP_SEND_FAILED = 30;
inline constexpr DWORD ERR_TCP_RECEIVE_TIMEOUT = 31;
inline constexpr DWORD ERR_TCP_RECEIVE_FAILED = 32;

inline constexpr DWORD kFramingBit = 0x00400000;

// The printed name of a code ("ERR_NAK", the description for the three unnamed framing codes,
// "NOT_DEFINED" for any other code) and its description.
const TCHAR* ErrorName(DWORD code);
const TCHAR* ErrorDescription(DWORD code);

class cArvo_Result {
 public:
  static constexpr unsigned kEntries = 32;
  static constexpr unsigned kMessageChars = 256;

  struct Entry {
    DWORD code;
    DWORD sysError;
    TCHAR message[kMessageChars];
  };

  cArvo_Result();

  // Stacks an error (nothing for code 0 over success); the message is cut to 255 characters.
  // Once 32 are stacked every further one overwrites the last entry.
  void Add(DWORD code, DWORD sysError, const TCHAR* format, ...);
  void AddV(DWORD code, DWORD sysError, const TCHAR* format, va_list args);
  // Add with the code and system error of the current entry and a new message.
  void AddContext(const TCHAR* format, ...);
  void Clear();

  bool IsError() const { return m_entries[m_top].code != 0; }
  DWORD Code() const { return m_entries[m_top].code; }
  unsigned Top() const { return m_top; }
  bool Full() const { return m_full; }
  const Entry& GetEntry(unsigned i) const { return m_entries[i]; }

  // One line per entry: name, " (sys error: %u)" when set, " : ", message.
  MString ToText() const;
  // The arm library status: 8 success, 9 parameter, 3 checksum, 2 time-out, 1 otherwise. An
  // error is logged at level ERR first.
  int Status() const;

 private:
  Entry m_entries[kEntries];
  unsigned m_top;
  bool m_full;
};

}  // namespace arvo
