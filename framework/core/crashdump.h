// Crash dumps: a minidump of the current process carrying the module's flow log as a user
// stream.
#pragma once

#include "framework/core/mstring.h"
#include "platform/crash/exception.h"
#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

// The type of the user stream that holds the flow-log text (the first after the reserved range).
constexpr ULONG kFlowLogStreamType = 0x10000;

// Writes a minidump of the current process into fileName. A name holding a path separator is
// used as it stands; a bare name goes into the common application data folder under
// "\Quorin\Logs" (created when missing), or into "C:\Temp" when that folder is unknown. The
// file is created anew, 0600, never through a link. The flow log goes in as a user stream; when
// that dump fails it is written once more without it. True on success; otherwise false with
// the system error code in *error (0 when another dump is being written). error may be null.
bool WriteCrashDump(const TCHAR* fileName, EXCEPTION_POINTERS* exception, int* error);

// One minidump into file with the exception (may be null) and, unless userStreamType is 0, one
// user stream. True on success, else false with the system error code in *error.
bool WriteMiniDump(HANDLE file, EXCEPTION_POINTERS* exception, ULONG userStreamType,
                   ULONG userStreamSize, void* userStreamData, int* error);

// Creates path anew for a dump or crash log: an existing file or link there is removed first,
// then the file is created exclusively, 0600, never through a link. The descriptor, or -1 with
// the system error code as last error.
int CreateCrashFile(const MString& path);

// The last occurrence of c in s, null when there is none.
const TCHAR* StrFindLastChar(const TCHAR* s, TCHAR c);

// Creates the folder (0700); an existing folder is no error for the callers, so the result is
// only the run-time library's (0, or -1 with errno).
int MakeDirectory(const MString& path);
