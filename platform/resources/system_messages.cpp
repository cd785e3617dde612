// The system message table: Windows English texts of Win32 codes and HRESULTs.
#include <cstdint>

#include "platform/resources/message.h"
#include "platform/types/winerror.h"
#include "platform/types/hresult.h"
#include "platform/types/winerror.h"

namespace {

// Turns a numeric error code into fixed English text. Two constant arrays, one for Win32 codes and
// one for HRESULTs, pair codes with string literals; SystemMessageText picks the array from the
// code's range and facility, and Lookup then scans it. A failed HRESULT that wraps a Win32 code is
// reduced to that code first, so such a text is stored just once. Nothing is allocated or changed
// at run time, and a code without an entry ends in a null pointer.
struct Message {
  // Kept unsigned so that one comparison serves both tables; a failed HRESULT is negative in its
  // own type.
  DWORD code;
  // Points to a literal with static storage, so callers must not free it. It ends without a line
  // break, and it may contain insert markers such as %1.
  const char* text;
};

// Keeps the 32 bits and changes only the type: E_FAIL becomes 0x80004005. The explicit cast is
// needed because a negative constant inside the braces of a table row would be a narrowing error,
// and constexpr lets the table be built at compile time.
constexpr DWORD Code(HRESULT hr) { return static_cast<DWORD>(hr); }

// Keys here are plain codes up to 0xFFFF, since both routes into this table pass nothing larger.
// Rows also serve wrapped HRESULTs: E_OUTOFMEMORY, 0x8007000E, finds its text under
// ERROR_OUTOFMEMORY, which is 14. The order of rows does not matter as long as no code appears
// twice.
constexpr Message kWin32Messages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT,
     "The registry is corrupted. The structure of one of the files containing registry data is "
     "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
     "recovered because the alternate copy or log was absent or corrupted."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     "The specified resource language ID cannot be found in the image file."},
};

// Searched only for codes above 0xFFFF that are not failures of the Win32 facility. A row for a
// value such as 0x80070005 would therefore never be reached; its text belongs in kWin32Messages
// under the low 16 bits.
constexpr Message kHresultMessages[] = {
    {Code(E_UNEXPECTED), "Catastrophic failure"},
    {Code(E_NOTIMPL), "Not implemented"},
    {Code(E_NOINTERFACE), "No such interface supported"},
    {Code(E_POINTER), "Invalid pointer"},
    {Code(E_ABORT), "Operation aborted"},
    {Code(E_FAIL), "Unspecified error"},
    {Code(E_BOUNDS), "The operation attempted to access data outside the valid range"},
    {Code(RPC_E_CHANGED_MODE), "Cannot change thread mode after it is set."},
    {Code(RPC_E_WRONG_THREAD),
     "The application called an interface that was marshalled for a different thread."},
    {Code(DISP_E_UNKNOWNINTERFACE), "Unknown interface."},
    {Code(DISP_E_MEMBERNOTFOUND), "Member not found."},
    {Code(DISP_E_PARAMNOTFOUND), "Parameter not found."},
    {Code(DISP_E_TYPEMISMATCH), "Type mismatch."},
    {Code(DISP_E_UNKNOWNNAME), "Unknown name."},
    {Code(DISP_E_NONAMEDARGS), "No named arguments."},
    {Code(DISP_E_BADVARTYPE), "Bad variable type."},
    {Code(DISP_E_EXCEPTION), "Exception occurred."},
    {Code(DISP_E_OVERFLOW), "Out of present range."},
    {Code(DISP_E_BADINDEX), "Invalid index."},
    {Code(DISP_E_ARRAYISLOCKED), "Memory is locked."},
    {Code(DISP_E_BADPARAMCOUNT), "Invalid number of parameters."},
    {Code(DISP_E_PARAMNOTOPTIONAL), "Parameter not optional."},
    {Code(TYPE_E_LIBNOTREGISTERED), "Library not registered."},
    {Code(TYPE_E_ELEMENTNOTFOUND), "Element not found."},
    {Code(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)"},
    {Code(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class"},
    {Code(REGDB_E_READREGDB), "Could not read key from registry"},
    {Code(REGDB_E_WRITEREGDB), "Could not write key to registry"},
    {Code(REGDB_E_KEYMISSING), "Could not find the key in the registry"},
    {Code(REGDB_E_CLASSNOTREG), "Class not registered"},
    {Code(REGDB_E_IIDNOTREG), "Interface not registered"},
    {Code(CO_E_NOTINITIALIZED), "CoInitialize has not been called."},
    {Code(CO_E_ALREADYINITIALIZED), "CoInitialize has already been called."},
    {Code(CO_E_CLASSSTRING), "Invalid class string"},
    {Code(CO_E_DLLNOTFOUND), "DLL for class not found"},
    {Code(CO_E_ERRORINDLL), "Error in the DLL"},
    {Code(CO_E_OBJNOTCONNECTED), "Object is not connected to server"},
    {Code(CO_E_SERVER_EXEC_FAILURE), "Server execution failed"},
};

// Takes the array by reference so that its length is deduced: rows can be added without updating a
// count, and both tables share this code although their sizes differ.
template <std::size_t N>
const char* Lookup(const Message (&table)[N], DWORD code) {
  // A linear scan, so the tables need no sorting; with a repeated code the first row would win.
  for (const Message& m : table) {
    if (m.code == code) return m.text;
  }
  // Null tells the caller that there is no text, which differs from an entry with an empty text.
  return nullptr;
}

}  // namespace

namespace platform {

// Accepts a Win32 code or an HRESULT in the same parameter and tells them apart by value. The
// result is a static text or null, so it must be checked before use. Zero gives the success text,
// whether it was meant as ERROR_SUCCESS or S_OK.
const char* SystemMessageText(DWORD code) {
  // The signed view of the same bits is what FAILED needs, because it tests for a negative value.
  const auto hr = static_cast<HRESULT>(code);
  // This range has to be handled first as plain Win32 codes. A failed HRESULT has its top bit set
  // and cannot fall in it, but a small success value such as S_FALSE, which is 1, is read as Win32
  // code 1.
  if (code <= 0xFFFF) return Lookup(kWin32Messages, code);
  // HRESULT_FROM_WIN32(2) is 0x80070002: it is negative, its facility bits give 7, which is
  // FACILITY_WIN32, and its low 16 bits give back code 2.
  if (FAILED(hr) && static_cast<unsigned>(HRESULT_FACILITY(hr)) == FACILITY_WIN32) {
    // A wrapped code that the Win32 table lacks returns null here, with no second search among the
    // HRESULTs.
    return Lookup(kWin32Messages, static_cast<DWORD>(HRESULT_CODE(hr)));
  }
  // The whole value is the key here, facility included. 0x80040200 has facility 4, matches no row
  // and gives null.
  return Lookup(kHresultMessages, code);
}

}  // namespace platform
