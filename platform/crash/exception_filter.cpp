/*
 * Turns fatal signals and std::terminate into a call of one process-wide filter and carries out
 * its verdict. Signals arrive in OnSignal, which builds the exception record from the signal's
 * data; uncaught exceptions arrive in OnTerminate, which builds it through WithExceptionRecord.
 * Both go through RunFilter, which detects a failure inside the filter. The handlers are installed
 * once for the process, while the alternate signal stack belongs to a single thread and must be
 * set up in each thread that wants it.
 */
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>

#include "platform/crash/exception.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kCrashStackSize = 1 << 20;
constexpr ULONG_PTR kStackOverflowReach = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
// Never reset: a null filter leaves the handlers in place, and RunFilter then answers
// EXCEPTION_CONTINUE_SEARCH.
std::atomic<bool> g_installed{false};
// The thread running the filter, to catch a failure inside it.
std::atomic<long> g_filterThread{0};
// Set when std::terminate hands over to the previous terminate handler, whose abort must not
// reach the filter a second time.
std::atomic<bool> g_passAbort{false};
// Runs parallel to kSignals: entry i holds the earlier action of kSignals[i].
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
// The alternate stack this thread got from InstallCrashStack, if any.
thread_local void* t_crashStack = nullptr;

// The kernel's thread id is never 0, so 0 in g_filterThread can mean that no thread is in the
// filter.
long ThreadId() { return syscall(SYS_gettid); }

size_t SignalIndex(int signo) {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signo) return i;
  }
  return 0;
}

// Puts back the handler that was there before ours and lets the signal take its course: a fault
// repeats when the handler returns, a sent signal is raised again (it is blocked until then).
void DefaultAction(int signo) {
  sigaction(signo, &g_previous[SignalIndex(signo)], nullptr);
  raise(signo);
}

DWORD CodeFor(int signo, const siginfo_t* info, const CONTEXT& context) {
  switch (signo) {
    case SIGSEGV: {
      auto address = reinterpret_cast<ULONG_PTR>(info->si_addr);
      ULONG_PTR sp = platform::StackPointer(context);
      // The reach is added to the address rather than taken from sp, which could wrap below zero.
      // With sp 0x70000000, addresses from 0x6FFF0000 to 0x70010000 count as near. An unknown sp
      // (0) never does, and a fault on a mapped but protected page stays an access violation.
      bool nearStack = sp && address + kStackOverflowReach >= sp && address <= sp + kStackOverflowReach;
      return info->si_code == SEGV_MAPERR && nearStack ? EXCEPTION_STACK_OVERFLOW
                                                        : EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV: return EXCEPTION_FLT_INVALID_OPERATION;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        // Takes FPE_INTDIV, and also a SIGFPE that was sent rather than caused by arithmetic.
        default: return EXCEPTION_INT_DIVIDE_BY_ZERO;
      }
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                        : EXCEPTION_ILLEGAL_INSTRUCTION;
    default: return STATUS_FATAL_APP_EXIT;
  }
}

bool WriteAccess(const ucontext_t* uc) {
#if defined(__x86_64__)
  // Bit 1 of the x86 page-fault error code is set when the access was a write.
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)uc;
  return false;
#endif
}

void FillRecord(EXCEPTION_RECORD& record, int signo, const siginfo_t* info, const CONTEXT& context) {
  record = EXCEPTION_RECORD{};
  record.ExceptionCode = CodeFor(signo, info, context);
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(platform::InstructionPointer(context));
  // Other codes, EXCEPTION_STACK_OVERFLOW among them, carry no parameters.
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = WriteAccess(context.Registers) ? 1 : 0;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  }
}

// Runs the filter unless this thread is already inside it; EXCEPTION_CONTINUE_SEARCH otherwise.
LONG RunFilter(EXCEPTION_POINTERS* pointers) {
  long self = ThreadId();
  long expected = 0;
  bool first = g_filterThread.compare_exchange_strong(expected, self);
  // After a failed exchange `expected` holds the id of the thread in the filter. Our own id means
  // the filter itself failed; another thread's id does not stop this one from running the filter.
  if (!first && expected == self) return EXCEPTION_CONTINUE_SEARCH;
  LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  LONG verdict = filter ? filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
  // Only the thread that claimed the mark clears it, so a second thread cannot wipe out the first
  // one's.
  if (first) g_filterThread.store(0);
  return verdict;
}

void OnSignal(int signo, siginfo_t* info, void* registers) {
  int savedErrno = errno;
  // The filter has already given its verdict in OnTerminate, so this abort goes straight to the
  // earlier action.
  if (signo == SIGABRT && g_passAbort.load()) {
    DefaultAction(signo);
    return;
  }
  CONTEXT context{static_cast<ucontext_t*>(registers)};
  EXCEPTION_RECORD record;
  FillRecord(record, signo, info, context);
  EXCEPTION_POINTERS pointers{&record, &context};
  LONG verdict = RunFilter(&pointers);
  // EXCEPTION_ACCESS_VIOLATION (0xC0000005) reaches the parent as exit status 5. _exit runs no
  // atexit handlers or static destructors, which could not be relied on inside a signal handler.
  if (verdict == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(record.ExceptionCode));
  if (verdict != EXCEPTION_CONTINUE_EXECUTION) DefaultAction(signo);
  // When execution continues, the interrupted code may be about to read errno.
  errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
  const DWORD code = std::current_exception() ? EXCEPTION_CPP : STATUS_FATAL_APP_EXIT;
  const LONG verdict = platform::WithExceptionRecord(
      code, __builtin_return_address(0), [](EXCEPTION_POINTERS* pointers) { return RunFilter(pointers); });
  // There is no failing instruction to return to here, so EXCEPTION_CONTINUE_EXECUTION is treated
  // like EXCEPTION_CONTINUE_SEARCH.
  if (verdict == EXCEPTION_EXECUTE_HANDLER) {
    _exit(static_cast<int>(code));
  }
  // Must be set before the previous handler runs, as that handler normally ends in abort and so in
  // OnSignal.
  g_passAbort.store(true);
  if (g_previousTerminate) g_previousTerminate();
  abort();
}

void Install() {
  bool expected = false;
  if (!g_installed.compare_exchange_strong(expected, true)) return;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  // SA_ONSTACK moves the handler to the alternate stack, without which it could not run after a
  // stack overflow. The mask below stays empty, so a different fault inside the filter still
  // reaches OnSignal and RunFilter's check.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_previousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace

// The record, context and registers live in this frame, so `use` must not keep the pointers after
// it returns.
LONG platform::WithExceptionRecord(DWORD code, void* address,
                                   LONG (*use)(EXCEPTION_POINTERS*, void*), void* data) {
  ucontext_t registers;
  getcontext(&registers);
  CONTEXT context{&registers};
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = address;
  EXCEPTION_POINTERS pointers{&record, &context};
  return use(&pointers, data);
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  Install();
  platform::InstallCrashStack();
  return g_filter.exchange(filter);
}

namespace platform {

bool InstallCrashStack() {
  stack_t current{};
  // An alternate stack that is already set, by whomever, is kept. t_crashStack is not changed, so
  // RemoveCrashStack will not unmap a stack it does not own.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
  void* memory = mmap(nullptr, kCrashStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kCrashStackSize;
  if (sigaltstack(&stack, nullptr) == 0) {
    t_crashStack = memory;
    return true;
  }
  munmap(memory, kCrashStackSize);
  return false;
}

void RemoveCrashStack() {
  stack_t current{};
  // Does nothing unless the stack came from InstallCrashStack, is still the current one and is not
  // in use by a running handler.
  if (!t_crashStack || sigaltstack(nullptr, &current) != 0 || current.ss_sp != t_crashStack ||
      (current.ss_flags & SS_ONSTACK)) {
    return;
  }
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  // The stack is unmapped only once the kernel has let go of it; otherwise a later signal would be
  // delivered onto unmapped memory.
  if (sigaltstack(&off, nullptr) == 0) {
    munmap(t_crashStack, kCrashStackSize);
    t_crashStack = nullptr;
  }
}

ULONG_PTR InstructionPointer(const CONTEXT& context) {
  if (!context.Registers) return 0;
#if defined(__x86_64__)
  return static_cast<ULONG_PTR>(context.Registers->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<ULONG_PTR>(context.Registers->uc_mcontext.pc);
#else
  return 0;
#endif
}

ULONG_PTR StackPointer(const CONTEXT& context) {
  if (!context.Registers) return 0;
#if defined(__x86_64__)
  return static_cast<ULONG_PTR>(context.Registers->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<ULONG_PTR>(context.Registers->uc_mcontext.sp);
#else
  return 0;
#endif
}

}  // namespace platform
