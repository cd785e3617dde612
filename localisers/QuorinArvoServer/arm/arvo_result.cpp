// Link results and the error code table.
#include "localisers/QuorinArvoServer/arm/arvo_result.h"

#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "platform/format/printf.h"

namespace arvo {
namespace {

// Keeps the errors of an operation as a stack and turns them into log text or a status number. Add
// and AddContext both go through AddV, which fills the entry at m_top; ToText walks the stack from
// the oldest entry up and takes the names from the table. The entry at m_top always exists, and
// code 0 in it means success, so the accessors need no check for an empty stack.
struct CodeText {
  DWORD code;
  const TCHAR* name;
  const TCHAR* description;
};

// The three framing codes without a symbolic name print their description as the name.
constexpr CodeText kCodes[] = {
    {ERR_OK, _T("ERR_OK"), _T("No error.")},
    {ERR_COMM_OPEN, _T("ERR_COMM_OPEN"), _T("Comm port open failed")},
    {ERR_COMM_CLOSE, _T("ERR_COMM_CLOSE"), _T("Comm port close failed")},
    {ERR_COMM_READ, _T("ERR_COMM_READ"), _T("Comm port read error")},
    {ERR_COMM_READ_TIMEOUT, _T("ERR_COMM_READ_TIMEOUT"), _T("Comm port read operation timed out")},
    {ERR_COMM_WRITE, _T("ERR_COMM_WRITE"), _T("Comm port write error")},
    {ERR_COMM_WRITE_TIMEOUT, _T("ERR_COMM_WRITE_TIMEOUT"),
     _T("Comm port write operation timed out")},
    {ERR_COMM_PURGE, _T("ERR_COMM_PURGE"), _T("Comm port purge failed")},
    {ERR_PACKET_OVERFLOW, _T("Packet buffer overflow"), nullptr},
    {ERR_PACKET_STX, _T("STX not expected in the packet at this time (protocol error)"), nullptr},
    {ERR_PACKET_ETX, _T("ETX not expected in the packet at this time (protocol error)"), nullptr},
    {ERR_PACKET_EMPTY, _T("ERR_PACKET_EMPTY"), _T("packet has no data inside")},
    {ERR_PACKET_CHECKSUM, _T("ERR_PACKET_CHECKSUM"), _T("checksum failed for the packet")},
    {ERR_PACKET_SPECIAL_CHAR, _T("ERR_PACKET_SPECIAL_CHAR"),
     _T("DTE followed by unexpected character")},
    {ERR_PACKET_DATA_OUTSIDE, _T("ERR_PACKET_DATA_OUTSIDE"),
     _T("Data outside packet start and packet end received (protocol error)")},
    {ERR_NAK, _T("ERR_NAK"), _T("NAK received as a reply")},
    {ERR_REPLY_SIZE, _T("ERR_REPLY_SIZE"), _T("The reply has unexpected size")},
    {ERR_REPLY_WRONG, _T("ERR_REPLY_WRONG"), _T("The reply has wrong data")},
    {ERR_REPLY_BUFFER_OVERFLOW, _T("ERR_REPLY_BUFFER_OVERFLOW"), _T("Reply buffer overflow")},
    {ERR_PARAMETER, _T("ERR_PARAMETER"), _T("Function called with an invalid parameter")},
    {ERR_FILE_OPEN, _T("ERR_FILE_OPEN"), _T("File open failed")},
    {ERR_FILE_READ, _T("ERR_FILE_READ"), _T("File read failed")},
    {ERR_FILE_WRITE, _T("ERR_FILE_WRITE"), _T("File write failed")},
    {ERR_FILE_READ_PARAMETER, _T("ERR_FILE_READ_PARAMETER"), _T("File contained a bad parameter")},
    {ERR_CMDQUEUE, _T("ERR_CMDQUEUE"), _T("Command queue error")},
    {ERR_SHUTDOWN_INPROGRESS, _T("ERR_SHUTDOWN_INPROGRESS"),
     _T("Operation tried while shutdown in progress")},
    {ERR_WAIT_FAILED, _T("ERR_WAIT_FAILED"),
     _T("A Windows ::WaitXXXX(...) function retured WAIT_FAILED")},
    {ERR_THREAD, _T("ERR_THREAD"), _T("Thread error")},
    {ERR_COMM_NOT_CONNECTED, _T("ERR_COMM_NOT_CONNECTED"), _T("Comm port not connected")},
};

// Null for a code without an entry, such as 27; the two callers turn that into a fixed text.
const CodeText* Find(DWORD code) {
  for (const CodeText& entry : kCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

const TCHAR* ErrorName(DWORD code) {
  const CodeText* entry = Find(code);
  return entry ? entry->name : _T("NOT_DEFINED");
}

const TCHAR* ErrorDescription(DWORD code) {
  const CodeText* entry = Find(code);
  if (!entry) return _T("No error explanation is defined");
  return entry->description ? entry->description : entry->name;
}

cArvo_Result::cArvo_Result() { Clear(); }

void cArvo_Result::Clear() {
  // Zeroed entries carry code 0, which is ERR_OK, and an empty message, so a cleared result reads
  // as success.
  std::memset(m_entries, 0, sizeof(m_entries));
  m_top = 0;
  m_full = false;
}

void cArvo_Result::AddV(DWORD code, DWORD sysError, const TCHAR* format, va_list args) {
  if (code == 0 && m_entries[m_top].code == 0) return;
  // m_top is an index: the 32nd error lands at 31 with m_full still false; the 33rd sets it, stays
  // at 31 and replaces that entry.
  if (m_top == kEntries - 1) m_full = true;
  // The first error finds code 0 in entry 0 and is written there; the second finds a code and
  // moves up to entry 1.
  if (m_entries[m_top].code != 0 && !m_full) ++m_top;
  Entry& entry = m_entries[m_top];
  entry.code = code;
  entry.sysError = sysError;
  if (platform::VFormat(entry.message, kMessageChars, format, args) < 0) entry.message[0] = 0;
}

void cArvo_Result::Add(DWORD code, DWORD sysError, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  AddV(code, sysError, format, args);
  va_end(args);
}

void cArvo_Result::AddContext(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // The code and system error are passed by value before AddV writes, so this works even when a
  // full stack makes it overwrite the same entry. Over success nothing is added.
  AddV(m_entries[m_top].code, m_entries[m_top].sysError, format, args);
  va_end(args);
}

MString cArvo_Result::ToText() const {
  MString text;
  // The bound includes m_top, so a cleared result still gives one line, "ERR_OK : ".
  for (unsigned i = 0; i <= m_top; ++i) {
    const Entry& entry = m_entries[i];
    text += ErrorName(entry.code);
    if (entry.sysError) {
      MString sys;
      sys.Format(_T(" (sys error: %u)"), entry.sysError);
      text += sys;
    }
    text += _T(" : ");
    text += entry.message;
    text += _T("\n");
  }
  return text;
}

int cArvo_Result::Status() const {
  DWORD code = m_entries[m_top].code;
  if (code == 0) return 8;
  // The whole stack is logged, but the status comes from the newest code alone. The text is an
  // argument to %s, so percent signs in it are not read as format directives.
  cArvo_Log::Instance().Write(LOG_ERR, _T("%s"), static_cast<const TCHAR*>(ToText()));
  if (code == ERR_PARAMETER) return 9;
  if (code == ERR_PACKET_CHECKSUM) return 3;
  // Both serial time-outs, 0x1020000F and 0x2020000F, leave 0x000F in the low word.
  if ((code & 0xFFFF) == 0x000F) return 2;
  return 1;
}

}  // namespace arvo
