// Minidumps of the current process in the documented minidump file format, readable by the
// usual debuggers: header ("MDMP"), stream directory, system information, thread list (from
// /proc/self/task), module list with names (from /proc/self/maps), exception, the thread stacks
// (and, with MiniDumpWithIndirectlyReferencedMemory, memory that the failing stack points to)
// and the caller's user streams.
//
// The writer allocates no heap memory and writes with pwrite, so the unhandled-exception
// filter may call it. Stacks are known for the thread of the exception (its context) and for
// threads blocked in the kernel (their stack and instruction pointers); other threads are listed
// without stack. Only x86-64 thread contexts are written.
#pragma once

#include "platform/crash/exception.h"
#include "platform/resources/sysinfo.h"
#include "platform/types/wintypes.h"

using RVA = DWORD;
using ULONG32 = DWORD;
using ULONG64 = ULONGLONG;
using RVA64 = ULONGLONG;

constexpr ULONG32 MINIDUMP_SIGNATURE = 0x504D444Du;  // "MDMP"
constexpr ULONG32 MINIDUMP_VERSION = 0xA793u;

enum MINIDUMP_STREAM_TYPE : ULONG32 {
  UnusedStream = 0,
  ThreadListStream = 3,
  ModuleListStream = 4,
  MemoryListStream = 5,
  ExceptionStream = 6,
  SystemInfoStream = 7,
  LastReservedStream = 0xFFFF,
};

enum MINIDUMP_TYPE : DWORD {
  MiniDumpNormal = 0x0,
  MiniDumpWithDataSegs = 0x1,
  MiniDumpWithFullMemory = 0x2,
  MiniDumpWithHandleData = 0x4,
  MiniDumpFilterMemory = 0x8,
  MiniDumpScanMemory = 0x10,
  MiniDumpWithUnloadedModules = 0x20,
  MiniDumpWithIndirectlyReferencedMemory = 0x40,
  MiniDumpFilterModulePaths = 0x80,
  MiniDumpWithProcessThreadData = 0x100,
  MiniDumpWithPrivateReadWriteMemory = 0x200,
};

// The platform id of Linux in minidumps, as the common Linux dump tools write it.
constexpr ULONG32 MINIDUMP_PLATFORM_LINUX = 0x8201;
// Size of an x86-64 thread context in a dump.
constexpr ULONG32 MINIDUMP_AMD64_CONTEXT_SIZE = 1232;

#pragma pack(push, 4)

struct MINIDUMP_LOCATION_DESCRIPTOR {
  ULONG32 DataSize;
  RVA Rva;
};

struct MINIDUMP_MEMORY_DESCRIPTOR {
  ULONG64 StartOfMemoryRange;
  MINIDUMP_LOCATION_DESCRIPTOR Memory;
};

struct MINIDUMP_HEADER {
  ULONG32 Signature;
  ULONG32 Version;
  ULONG32 NumberOfStreams;
  RVA StreamDirectoryRva;
  ULONG32 CheckSum;
  ULONG32 TimeDateStamp;
  ULONG64 Flags;
};

struct MINIDUMP_DIRECTORY {
  ULONG32 StreamType;
  MINIDUMP_LOCATION_DESCRIPTOR Location;
};

// Followed by Length bytes of UTF-16 and a 0 unit.
struct MINIDUMP_STRING {
  ULONG32 Length;
};

struct MINIDUMP_THREAD {
  ULONG32 ThreadId;
  ULONG32 SuspendCount;
  ULONG32 PriorityClass;
  ULONG32 Priority;
  ULONG64 Teb;
  MINIDUMP_MEMORY_DESCRIPTOR Stack;
  MINIDUMP_LOCATION_DESCRIPTOR ThreadContext;
};

// Followed by NumberOfThreads MINIDUMP_THREAD records.
struct MINIDUMP_THREAD_LIST {
  ULONG32 NumberOfThreads;
};

// The version block of a module record (the layout of VS_FIXEDFILEINFO).
struct MINIDUMP_VERSION_INFO {
  DWORD Fields[13];
};

struct MINIDUMP_MODULE {
  ULONG64 BaseOfImage;
  ULONG32 SizeOfImage;
  ULONG32 CheckSum;
  ULONG32 TimeDateStamp;
  RVA ModuleNameRva;
  MINIDUMP_VERSION_INFO VersionInfo;
  MINIDUMP_LOCATION_DESCRIPTOR CvRecord;
  MINIDUMP_LOCATION_DESCRIPTOR MiscRecord;
  ULONG64 Reserved0;
  ULONG64 Reserved1;
};

// Followed by NumberOfModules MINIDUMP_MODULE records.
struct MINIDUMP_MODULE_LIST {
  ULONG32 NumberOfModules;
};

// Followed by NumberOfMemoryRanges MINIDUMP_MEMORY_DESCRIPTOR records.
struct MINIDUMP_MEMORY_LIST {
  ULONG32 NumberOfMemoryRanges;
};

struct MINIDUMP_EXCEPTION {
  ULONG32 ExceptionCode;
  ULONG32 ExceptionFlags;
  ULONG64 ExceptionRecord;
  ULONG64 ExceptionAddress;
  ULONG32 NumberParameters;
  ULONG32 UnusedAlignment;
  ULONG64 ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct MINIDUMP_EXCEPTION_STREAM {
  ULONG32 ThreadId;
  ULONG32 Alignment;
  MINIDUMP_EXCEPTION ExceptionRecord;
  MINIDUMP_LOCATION_DESCRIPTOR ThreadContext;
};

struct MINIDUMP_SYSTEM_INFO {
  WORD ProcessorArchitecture;
  WORD ProcessorLevel;
  WORD ProcessorRevision;
  BYTE NumberOfProcessors;
  BYTE ProductType;
  ULONG32 MajorVersion;
  ULONG32 MinorVersion;
  ULONG32 BuildNumber;
  ULONG32 PlatformId;
  RVA CSDVersionRva;
  WORD SuiteMask;
  WORD Reserved2;
  ULONG32 VendorId[3];  // x86: the CPU information block
  ULONG32 VersionInformation;
  ULONG32 FeatureInformation;
  ULONG32 AMDExtendedCpuFeatures;
};

#pragma pack(pop)

static_assert(sizeof(MINIDUMP_HEADER) == 32);
static_assert(sizeof(MINIDUMP_DIRECTORY) == 12);
static_assert(sizeof(MINIDUMP_THREAD) == 48);
static_assert(sizeof(MINIDUMP_MODULE) == 108);
static_assert(sizeof(MINIDUMP_EXCEPTION_STREAM) == 168);
static_assert(sizeof(MINIDUMP_SYSTEM_INFO) == 56);

struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  PEXCEPTION_POINTERS ExceptionPointers;
  BOOL ClientPointers;
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION*;

struct MINIDUMP_USER_STREAM {
  ULONG32 Type;
  ULONG BufferSize;
  void* Buffer;
};

struct MINIDUMP_USER_STREAM_INFORMATION {
  ULONG UserStreamCount;
  MINIDUMP_USER_STREAM* UserStreamArray;
};
using PMINIDUMP_USER_STREAM_INFORMATION = MINIDUMP_USER_STREAM_INFORMATION*;

enum MINIDUMP_CALLBACK_TYPE : ULONG {
  ModuleCallback = 0,
  ThreadCallback = 1,
  ThreadExCallback = 2,
  IncludeThreadCallback = 3,
  IncludeModuleCallback = 4,
  MemoryCallback = 5,
};

enum THREAD_WRITE_FLAGS : ULONG {
  ThreadWriteThread = 0x1,
  ThreadWriteStack = 0x2,
  ThreadWriteContext = 0x4,
};

enum MODULE_WRITE_FLAGS : ULONG {
  ModuleWriteModule = 0x1,
};

struct MINIDUMP_THREAD_CALLBACK {
  ULONG ThreadId;
  HANDLE ThreadHandle;
  CONTEXT Context;
  ULONG SizeOfContext;
  ULONG64 StackBase;
  ULONG64 StackEnd;
};

struct MINIDUMP_MODULE_CALLBACK {
  const char16_t* FullPath;
  ULONG64 BaseOfImage;
  ULONG SizeOfImage;
  ULONG CheckSum;
  ULONG TimeDateStamp;
};

struct MINIDUMP_INCLUDE_THREAD_CALLBACK {
  ULONG ThreadId;
};

struct MINIDUMP_INCLUDE_MODULE_CALLBACK {
  ULONG64 BaseOfImage;
};

struct MINIDUMP_CALLBACK_INPUT {
  ULONG ProcessId;
  HANDLE ProcessHandle;
  ULONG CallbackType;
  union {
    MINIDUMP_THREAD_CALLBACK Thread;
    MINIDUMP_THREAD_CALLBACK ThreadEx;
    MINIDUMP_MODULE_CALLBACK Module;
    MINIDUMP_INCLUDE_THREAD_CALLBACK IncludeThread;
    MINIDUMP_INCLUDE_MODULE_CALLBACK IncludeModule;
  };
};
using PMINIDUMP_CALLBACK_INPUT = MINIDUMP_CALLBACK_INPUT*;

struct MINIDUMP_CALLBACK_OUTPUT {
  union {
    ULONG ModuleWriteFlags;
    ULONG ThreadWriteFlags;
  };
};
using PMINIDUMP_CALLBACK_OUTPUT = MINIDUMP_CALLBACK_OUTPUT*;

using MINIDUMP_CALLBACK_ROUTINE = BOOL (*)(void* param, PMINIDUMP_CALLBACK_INPUT input,
                                           PMINIDUMP_CALLBACK_OUTPUT output);

struct MINIDUMP_CALLBACK_INFORMATION {
  MINIDUMP_CALLBACK_ROUTINE CallbackRoutine;
  void* CallbackParam;
};
using PMINIDUMP_CALLBACK_INFORMATION = MINIDUMP_CALLBACK_INFORMATION*;

// Writes a dump of the current process (pid must be this process) into the file from its
// start. The callback is asked IncludeThread/Thread for each thread and IncludeModule/Module
// for each module; FALSE, or clearing ThreadWriteThread / ModuleWriteModule, leaves the record
// out, and clearing ThreadWriteStack / ThreadWriteContext leaves out that part. FALSE on
// failure with the Win32 error in GetLastError.
BOOL MiniDumpWriteDump(HANDLE process, DWORD pid, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception,
                       PMINIDUMP_USER_STREAM_INFORMATION userStreams,
                       PMINIDUMP_CALLBACK_INFORMATION callback);

namespace platform {

// As MiniDumpWriteDump, into an open descriptor. Returns 0 or the errno of the failure.
int MiniDumpWriteToFd(int fd, MINIDUMP_TYPE type, const MINIDUMP_EXCEPTION_INFORMATION* exception,
                      const MINIDUMP_USER_STREAM_INFORMATION* userStreams,
                      const MINIDUMP_CALLBACK_INFORMATION* callback);

}  // namespace platform
