/*
 * Writes a minidump of the running process, preferably with the flow log's text attached.
 * WriteCrashDump drives the rest: it claims a flag shared by all callers, settles the path,
 * creates the file, tries the dump with the log and then, if need be, without it, and finally
 * flushes and closes. Failures come back as false or -1 with a system error code.
 */
#include "framework/core/crashdump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/core/flowlog.h"
#include "framework/core/strfuncs.h"
#include "framework/core/tracing.h"
#include "platform/crash/minidump.h"
#include "platform/files/direct.h"
#include "platform/files/errors.h"
#include "platform/files/file_object.h"
#include "platform/files/path.h"
#include "platform/files/shell_folders.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"

FLOW_CLASS(CrashDumper);

namespace {

// True while a dump is being written. A second caller, even one nested on the same thread, is
// turned away and never waits, so it cannot deadlock.
std::atomic<bool> g_dumping{false};

// Clears the flag on every way out. Create it only after winning the exchange, or a caller that
// was turned away would clear the flag of the running dump.
class DumpingFlag {
 public:
  ~DumpingFlag() { g_dumping.store(false, std::memory_order_release); }
};

bool IsSeparator(TCHAR c) { return c == _T('\\') || c == _T('/'); }

// A name with a separator is a path; a bare name goes into the log folder.
MString DumpPath(const TCHAR* fileName) {
  // "a.dmp" goes on to the log folder, while "D:\x\a.dmp" is returned unchanged and its folder is
  // not created.
  for (const TCHAR* c = fileName; *c; ++c) {
    if (IsSeparator(*c)) return fileName;
  }
  MString folder = _T("C:\\Temp");
  TCHAR appData[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                appData))) {
    // Parent before child, because _mkdir creates one level at a time. The results are ignored:
    // the folder may exist already, and a real failure shows when the file is created.
    folder = MString(appData) + _T("\\Quorin");
    MakeDirectory(folder);
    folder += _T("\\Logs");
    MakeDirectory(folder);
  }
  return folder + _T("\\") + fileName;
}

}  // namespace

int CreateCrashFile(const MString& path) {
  std::string mapped =
      platform::MapPath(std::basic_string_view<TCHAR>(path, static_cast<size_t>(path.GetLength())));
  if (mapped.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  ::unlink(mapped.c_str());  // a failure shows in the exclusive create
  int fd = ::open(mapped.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // errno is passed on directly after the failed open, before another call can overwrite it.
  if (fd < 0) platform::files::SetErrorFromErrno(errno, mapped);
  return fd;
}

namespace {

// Relies on the numeric order of the callback types: the module and thread kinds up to
// IncludeModuleCallback get TRUE, the later ones FALSE.
BOOL IncludeModulesAndThreads(void*, PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT) {
  return input->CallbackType <= IncludeModuleCallback ? TRUE : FALSE;
}

// Without a logger the stream is still attached, with no text. The string stays alive here until
// WriteMiniDump returns, since the stream only points at it.
bool WriteWithFlowLog(HANDLE file, EXCEPTION_POINTERS* exception, int* error) {
  std::ostringstream text;
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(text);
  std::string data = text.str();
  return WriteMiniDump(file, exception, kFlowLogStreamType, static_cast<ULONG>(data.size()),
                       data.data(), error);
}

}  // namespace

bool WriteMiniDump(HANDLE file, EXCEPTION_POINTERS* exception, ULONG userStreamType,
                   ULONG userStreamSize, void* userStreamData, int* error) {
  // Names the calling thread as the one that raised the exception, so call this on that thread.
  // FALSE says the exception pointers are addresses in this process.
  MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), exception, FALSE};
  MINIDUMP_USER_STREAM stream{userStreamType, userStreamSize, userStreamData};
  MINIDUMP_USER_STREAM_INFORMATION user{1, &stream};
  MINIDUMP_CALLBACK_INFORMATION callback{IncludeModulesAndThreads, nullptr};
  auto type = static_cast<MINIDUMP_TYPE>(MiniDumpWithIndirectlyReferencedMemory | MiniDumpScanMemory);
  if (MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                        exception ? &info : nullptr, userStreamType ? &user : nullptr, &callback)) {
    return true;
  }
  if (error) *error = static_cast<int>(GetLastError());
  return false;
}

bool WriteCrashDump(const TCHAR* fileName, EXCEPTION_POINTERS* exception, int* error) {
  // Cleared first, so a caller turned away on the next line sees false with code 0.
  if (error) *error = 0;
  if (g_dumping.exchange(true, std::memory_order_acq_rel)) return false;
  DumpingFlag clearAtEnd;
  int code = 0;
  bool written = false;
  try {
    int fd = CreateCrashFile(DumpPath(fileName ? fileName : _T("")));
    if (fd < 0) {
      if (error) *error = static_cast<int>(GetLastError());
      return false;
    }
    HANDLE file = platform::FileHandleFromDescriptor(fd);
    try {
      written = WriteWithFlowLog(file, exception, &code);
    } catch (...) {
      // The flow-log text could not be made: dump without it.
    }
    if (!written) written = WriteMiniDump(file, exception, 0, 0, nullptr, &code);
    // A dump counts only once it is flushed. The error code is read before CloseHandle, which
    // could replace it.
    if (written && !FlushFileBuffers(file)) {
      written = false;
      code = static_cast<int>(GetLastError());
    }
    CloseHandle(file);
  } catch (...) {
    // Nothing leaves the dump writer; the result is that of the last attempt.
  }
  // If the first attempt failed but the second succeeded, code may still hold the first one's
  // error; success reports 0 regardless.
  if (error) *error = written ? 0 : code;
  return written;
}

const TCHAR* StrFindLastChar(const TCHAR* s, TCHAR c) {
  const TCHAR* last = nullptr;
  for (; *s; ++s) {
    if (*s == c) last = s;
  }
  // The loop stops before the terminator, so a search for the null character is answered here with
  // its position, as strrchr does.
  return c == 0 ? s : last;
}

int MakeDirectory(const MString& path) { return _mkdir(static_cast<const TCHAR*>(path)); }
