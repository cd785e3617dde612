// The unhandled exception filter in forked children: faults and signals as Windows codes, uncaught
// C++ exceptions and stack overflow.
#include "platform/crash/exception.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/crash/minidump.h"
#include "platform/crash/minidump_reader.h"
#include "platform/files/fileapi.h"
#include "platform/files/shell_folders.h"
#include "platform/testing/sanitizers.h"
#include "platform/time/thread_id.h"

namespace {

// What the filter in the child saw, sent back through a pipe.
struct Seen {
  DWORD code;
  DWORD thread;
  ULONG_PTR address;
  DWORD parameters;
  ULONG_PTR access;
  ULONG_PTR faultAddress;
  ULONG_PTR target;
  bool hasContext;
};

// Write end of the child's pipe. It stays -1 until the child stores its own descriptor after the
// fork.
int g_report = -1;
// Read by the filter inside the signal handler: volatile so the store is not sunk past the fault.
volatile ULONG_PTR g_target = 0;
// What Report hands back to the crash code. The tests expect EXCEPTION_EXECUTE_HANDLER to end the
// child with an exit status, and EXCEPTION_CONTINUE_SEARCH to end it by signal.
LONG g_verdict = EXCEPTION_EXECUTE_HANDLER;
const char kUserText[] = "flow log of the crashed process";

// Called in the child to write the dump and in the parent to read it, so both must arrive at the
// same path.
std::string DumpPath() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "crash.dmp";
}

LONG Report(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* r = pointers->ExceptionRecord;
  Seen seen{r->ExceptionCode, GetCurrentThreadId(), reinterpret_cast<ULONG_PTR>(r->ExceptionAddress),
            r->NumberParameters, r->ExceptionInformation[0], r->ExceptionInformation[1], g_target,
            pointers->ContextRecord && pointers->ContextRecord->Registers};
  // Write and _exit are async-signal-safe, which matters because this can run inside a signal
  // handler. The struct goes out in one write so that the parent can take it with one read.
  if (write(g_report, &seen, sizeof seen) != sizeof seen) _exit(99);
  return g_verdict;
}

// The dump comes before the report: if dumping fails, _exit(98) closes the pipe unwritten and the
// parent's read comes up short instead of the test going on to a missing dump.
LONG DumpAndReport(EXCEPTION_POINTERS* pointers) {
  HANDLE file = CreateFileA(DumpPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_WRITE_THROUGH, nullptr);
  MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), pointers, FALSE};
  // The size leaves out the terminating 0, so the stream holds the 31 characters that the parent
  // later compares as a string.
  MINIDUMP_USER_STREAM stream{65536, sizeof kUserText - 1, const_cast<char*>(kUserText)};
  MINIDUMP_USER_STREAM_INFORMATION user{1, &stream};
  auto type = MINIDUMP_TYPE(MiniDumpWithIndirectlyReferencedMemory | MiniDumpScanMemory);
  if (!MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type, &info, &user,
                         nullptr)) {
    _exit(98);
  }
  CloseHandle(file);
  return Report(pointers);
}

// A page that faults on every access.
int* GuardPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Stored before the caller touches the page, so that the filter can send the expected fault
  // address along with the actual one.
  g_target = reinterpret_cast<ULONG_PTR>(page);
  return static_cast<int*>(page);
}

// Volatile, so the compiler cannot work out where the recursion ends. At 512 bytes or more a
// frame, 1 << 30 levels would need over 512 GiB, so an ordinary stack runs out first.
volatile int g_depthLimit = 1 << 30;

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth > g_depthLimit) return 0;
  // Adding frame[0] after the call keeps the frame in use, so the recursion cannot be turned into
  // a loop that uses no stack.
  return Recurse(depth + 1) + frame[0];
}

// `seen` is meaningful only when `reported` is true; otherwise the child ended before a whole
// record reached the pipe.
struct ChildResult {
  int status;
  bool reported;
  Seen seen;
};

// Runs `crash` in a child process with `filter` installed.
template <class Crash>
ChildResult RunChild(LPTOP_LEVEL_EXCEPTION_FILTER filter, LONG verdict, Crash crash) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_report = fds[1];
    g_verdict = verdict;
    SetUnhandledExceptionFilter(filter);
    crash();
    // Reached only if `crash` returns. The status 97 then shows that nothing ended the child.
    _exit(97);
  }
  // The parent must drop its own write end. Otherwise a child that dies without reporting would
  // leave the read below waiting forever, as the pipe would never reach its end.
  close(fds[1]);
  ChildResult result{};
  result.reported = read(fds[0], &result.seen, sizeof result.seen) == sizeof result.seen;
  close(fds[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

TEST(ExceptionFilter, BadWriteIsAnAccessViolationWithADump) {
  if (sanitizers::kThread) {
    GTEST_SKIP() << "ThreadSanitizer takes over the fault signal in the child";
  }
  pid_t child = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  child = fork();
  if (child == 0) {
    close(fds[0]);
    g_report = fds[1];
    // g_verdict keeps its initial EXCEPTION_EXECUTE_HANDLER here, which is why the child is
    // expected to exit and not to die by signal.
    SetUnhandledExceptionFilter(DumpAndReport);
    *static_cast<volatile int*>(GuardPage()) = 1;
    _exit(97);
  }
  close(fds[1]);
  Seen seen{};
  ASSERT_EQ(read(fds[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0x05);  // low byte of 0xC0000005
  EXPECT_EQ(seen.code, EXCEPTION_ACCESS_VIOLATION);
  // The forked child has a single thread, and on Linux the first thread's id equals the process
  // id.
  EXPECT_EQ(seen.thread, static_cast<DWORD>(child));
  EXPECT_EQ(seen.parameters, 2u);
  EXPECT_EQ(seen.access, 1u);  // a write
  EXPECT_NE(seen.address, 0u);
  EXPECT_EQ(seen.faultAddress, seen.target);

  platform::MiniDumpReader reader;
  ASSERT_TRUE(reader.Load(DumpPath()));
  EXPECT_EQ(reader.header().Signature, MINIDUMP_SIGNATURE);
  auto exception = reader.Exception();
  ASSERT_TRUE(exception);
  EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(exception->ThreadId, static_cast<ULONG32>(child));
  EXPECT_EQ(exception->ExceptionRecord.ExceptionAddress, seen.address);
  EXPECT_EQ(exception->ExceptionRecord.ExceptionInformation[1], seen.target);
  auto user = reader.Stream(65536);
  ASSERT_TRUE(user);
  EXPECT_EQ(std::string(user->begin(), user->end()), kUserText);

  bool crashedThreadListed = false;
  for (const MINIDUMP_THREAD& t : reader.Threads()) {
    if (t.ThreadId != static_cast<ULONG32>(child)) continue;
    crashedThreadListed = true;
    EXPECT_GT(t.Stack.Memory.DataSize, 0u);
#if defined(__x86_64__)
    EXPECT_EQ(t.ThreadContext.DataSize, MINIDUMP_AMD64_CONTEXT_SIZE);
    // The thread entry and the exception stream must point at the same context record, the one of
    // the fault, and not at the registers of the thread while it writes the dump.
    EXPECT_EQ(t.ThreadContext.Rva, exception->ThreadContext.Rva);
    std::vector<uint8_t> context = reader.Bytes(t.ThreadContext);
    ULONG64 rip = 0;
    // The instruction pointer saved in the context has to match the exception address. It is
    // copied out because a byte vector offers no typed access to it.
    std::memcpy(&rip, context.data() + 0xF8, sizeof rip);
    EXPECT_EQ(rip, seen.address);
#endif
  }
  EXPECT_TRUE(crashedThreadListed);
  EXPECT_FALSE(reader.Modules().empty());
  EXPECT_FALSE(reader.MemoryRanges().empty());
}

TEST(ExceptionFilter, SignalsMapToWindowsCodes) {
  struct Case {
    int signo;
    DWORD code;
  };
  const Case cases[] = {{SIGSEGV, EXCEPTION_ACCESS_VIOLATION},
                        {SIGFPE, EXCEPTION_INT_DIVIDE_BY_ZERO},
                        {SIGILL, EXCEPTION_ILLEGAL_INSTRUCTION},
                        {SIGBUS, EXCEPTION_IN_PAGE_ERROR},
                        {SIGABRT, STATUS_FATAL_APP_EXIT}};
  for (const Case& c : cases) {
    // raise() sends the signal without any faulting instruction, so the code has to follow from
    // the signal number alone.
    ChildResult r = RunChild(Report, EXCEPTION_EXECUTE_HANDLER, [&] { raise(c.signo); });
    ASSERT_TRUE(r.reported) << c.signo;
    EXPECT_EQ(r.seen.code, c.code) << c.signo;
    EXPECT_TRUE(r.seen.hasContext);
    ASSERT_TRUE(WIFEXITED(r.status)) << c.signo;
    // An exit status keeps only 8 bits: 0xC0000094 for the division by zero arrives as 0x94, which
    // is 148.
    EXPECT_EQ(WEXITSTATUS(r.status), static_cast<int>(c.code & 0xFF)) << c.signo;
  }
}

TEST(ExceptionFilter, ContinueSearchTakesTheDefaultAction) {
  ChildResult r = RunChild(Report, EXCEPTION_CONTINUE_SEARCH, [] { abort(); });
  ASSERT_TRUE(r.reported);
  EXPECT_EQ(r.seen.code, STATUS_FATAL_APP_EXIT);
  // The child must be seen to die by SIGABRT. An exit status here would mean the filter's verdict
  // had been ignored.
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGABRT);
}

TEST(ExceptionFilter, UncaughtCppExceptionReachesTheFilterInItsThread) {
  ChildResult r = RunChild(Report, EXCEPTION_EXECUTE_HANDLER, [] {
    // An exception that leaves a thread's function calls std::terminate, so the process ends there
    // and join() does not return.
    std::thread([] { throw std::runtime_error("escaped"); }).join();
  });
  ASSERT_TRUE(r.reported);
  EXPECT_EQ(r.seen.code, EXCEPTION_CPP);
  EXPECT_TRUE(r.seen.hasContext);
  ASSERT_TRUE(WIFEXITED(r.status));
  // 0x63 is 99, the same status Report uses when its write fails. The check of r.reported above
  // tells the two apart.
  EXPECT_EQ(WEXITSTATUS(r.status), 0x63);
}

TEST(ExceptionFilter, UncaughtCppExceptionWithContinueSearchAbortsOnce) {
  ChildResult r = RunChild(Report, EXCEPTION_CONTINUE_SEARCH, [] {
    std::thread([] { throw std::runtime_error("escaped"); }).join();
  });
  ASSERT_TRUE(r.reported);
  // The first record in the pipe must carry the C++ code and not STATUS_FATAL_APP_EXIT, so the
  // filter saw the exception before the abort.
  EXPECT_EQ(r.seen.code, EXCEPTION_CPP);
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGABRT);
}

TEST(ExceptionFilter, StackOverflowRunsOnTheCrashStack) {
  // The used-up stack has no room for a handler's frame, so a report can only arrive if the
  // handler runs on a stack of its own.
  ChildResult r = RunChild(Report, EXCEPTION_EXECUTE_HANDLER, [] { Recurse(0); });
  ASSERT_TRUE(r.reported);
  EXPECT_EQ(r.seen.code, EXCEPTION_STACK_OVERFLOW);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0xFD);
}

}  // namespace
