// Structured-exception stand-ins: the unhandled-exception filter over fatal signals and uncaught
// C++ exceptions.
//
// SetUnhandledExceptionFilter installs, on first use, handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT (on the thread's alternate stack when it has one, see InstallCrashStack)
// and a std::terminate handler. The filter runs in the failing thread with the Windows code of
// the failure:
//   SIGSEGV -> EXCEPTION_ACCESS_VIOLATION (parameters: 0 read / 1 write, the address), or
//              EXCEPTION_STACK_OVERFLOW when the address lies near the stack pointer
//   SIGFPE  -> EXCEPTION_INT_DIVIDE_BY_ZERO, EXCEPTION_INT_OVERFLOW, EXCEPTION_FLT_*
//   SIGILL  -> EXCEPTION_ILLEGAL_INSTRUCTION or EXCEPTION_PRIV_INSTRUCTION
//   SIGBUS  -> EXCEPTION_DATATYPE_MISALIGNMENT or EXCEPTION_IN_PAGE_ERROR
//   SIGABRT -> STATUS_FATAL_APP_EXIT
//   an exception escaping to std::terminate -> EXCEPTION_CPP (0xE06D7363); std::terminate
//              without an exception -> STATUS_FATAL_APP_EXIT
// The filter's answer: EXCEPTION_EXECUTE_HANDLER ends the process with _exit(code) (the low 8
// bits reach the parent), EXCEPTION_CONTINUE_SEARCH takes the default action (the handler that
// was there before ours, or death by the signal; for std::terminate the previous terminate
// handler), EXCEPTION_CONTINUE_EXECUTION returns to the failing code (signals only).
// A failure inside the filter on the same thread takes the default action at once.
#pragma once

#include <type_traits>

#include "platform/types/wintypes.h"

struct ucontext_t;

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015u;
// The code of a C++ exception ("msc" with 0xE0).
constexpr DWORD EXCEPTION_CPP = 0xE06D7363u;

constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;

// The registers of the failing thread: the signal's ucontext, or the registers captured by
// getcontext where std::terminate was entered.
struct CONTEXT {
  ucontext_t* Registers;
};
using PCONTEXT = CONTEXT*;

struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

using PTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* exception);
using LPTOP_LEVEL_EXCEPTION_FILTER = PTOP_LEVEL_EXCEPTION_FILTER;

// Returns the previous filter; null restores the default handling.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The pseudo handle of the current process (as on Windows, (HANDLE)-1).
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

namespace platform {

// Gives the calling thread an alternate signal stack (1 MiB) so that the filter also runs when
// the thread's own stack overflowed. SetUnhandledExceptionFilter does this for its caller;
// threads that want the same call it at their start and RemoveCrashStack before they end.
bool InstallCrashStack();
void RemoveCrashStack();

// The instruction and stack pointers held in a CONTEXT (0 when not known).
ULONG_PTR InstructionPointer(const CONTEXT& context);
ULONG_PTR StackPointer(const CONTEXT& context);

// Calls use(pointers, data) with the exception pointers of a record with `code`, raised at
// `address`, noncontinuable and without parameters, and the registers of this call: what an
// uncaught C++ exception gives the unhandled-exception filter, and a crash guard its crash
// handler. Returns what use returns.
LONG WithExceptionRecord(DWORD code, void* address, LONG (*use)(EXCEPTION_POINTERS*, void*),
                         void* data);
template <class Use>
LONG WithExceptionRecord(DWORD code, void* address, Use&& use) {
  return WithExceptionRecord(
      code, address,
      [](EXCEPTION_POINTERS* pointers, void* data) -> LONG {
        return (*static_cast<std::remove_reference_t<Use>*>(data))(pointers);
      },
      &use);
}

}  // namespace platform
