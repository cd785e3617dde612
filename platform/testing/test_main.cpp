// Test entry point: each test runs in a process of its own, forked from this one once it has
// started (far cheaper than starting the program again), with a fresh platform root that is
// removed when the test ends and a time limit (QUORIN_TEST_TIMEOUT seconds, default 600). This
// process prints each test's outcome and a summary. QUORIN_TEST_FORK=0 runs every test in this
// process instead, sharing one root (for a debugger). A program may hold the tests of several
// source files: QUORIN_TEST_SOURCE (a file name, "device_test.cpp") runs only that file's tests,
// so that each file is a test run of its own; a name that selects no test fails the run.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/sanitizers.h"

extern char** environ;

namespace {

const char kInProcessVariable[] = "QUORIN_TEST_FORK";
const char kSourceVariable[] = "QUORIN_TEST_SOURCE";

std::string MakeRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorin-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("quorin test root");
    std::exit(2);
  }
  return pattern;
}

void RemoveRoot(const std::string& root) {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// One test's lines: its start, its failures and its end, without the banners of a whole run.
class OneTestPrinter : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& test) override {
    std::printf("[ RUN      ] %s.%s\n", test.test_suite_name(), test.name());
    std::fflush(stdout);
  }

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.type() == testing::TestPartResult::kSuccess) return;
    if (result.file_name() && result.line_number() >= 0) {
      std::printf("%s:%d: ", result.file_name(), result.line_number());
    } else if (result.file_name()) {
      std::printf("%s: ", result.file_name());
    }
    std::printf("%s\n%s\n", result.skipped() ? "Skipped" : "Failure", result.message());
    std::fflush(stdout);
  }

  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    const char* tag = result.Failed() ? "[  FAILED  ]" : result.Skipped() ? "[  SKIPPED ]" : "[       OK ]";
    std::printf("%s %s.%s", tag, test.test_suite_name(), test.name());
    if (result.Failed() && test.value_param()) std::printf(", where GetParam() = %s", test.value_param());
    if (result.Failed() && test.type_param()) std::printf(", where TypeParam = %s", test.type_param());
    std::printf(" (%lld ms)\n", static_cast<long long>(result.elapsed_time()));
    std::fflush(stdout);
  }
};

bool MatchesAny(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(':', start);
    if (end == std::string::npos) end = patterns.size();
    const std::string pattern = patterns.substr(start, end - start);
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The source file whose tests this run is for; empty for every file's.
std::string SourceFile() {
  const char* name = std::getenv(kSourceVariable);
  return name ? name : "";
}

bool InSourceFile(const testing::TestInfo& test, const std::string& source) {
  if (source.empty()) return true;
  const std::string file = test.file() ? test.file() : "";
  const size_t slash = file.find_last_of('/');
  return file.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, source) == 0;
}

// The number of tests, disabled ones too, that the source file defines in this program.
size_t TestsInSourceFile(const std::string& source) {
  size_t count = 0;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      if (InSourceFile(*suite.GetTestInfo(t), source)) ++count;
    }
  }
  return count;
}

// The tests the filter selects (GoogleTest's syntax: positive patterns, then '-' and negative
// ones) among those of the source file, in the order of the program, disabled tests only when
// asked for.
std::vector<std::string> SelectedTests(const std::string& source) {
  const std::string filter = GTEST_FLAG_GET(filter);
  const size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
  if (positive.empty()) positive = "*";
  const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
  std::vector<std::string> names;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!InSourceFile(test, source)) continue;
      const std::string name = std::string(suite.name()) + "." + test.name();
      const bool disabled = std::strncmp(suite.name(), "DISABLED_", 9) == 0 ||
                            std::strncmp(test.name(), "DISABLED_", 9) == 0;
      if (disabled && !disabledToo) continue;
      if (MatchesAny(name, positive) && !MatchesAny(name, negative)) names.push_back(name);
    }
  }
  return names;
}

int RunInProcess() {
  const std::string source = SourceFile();
  if (!source.empty() && !GTEST_FLAG_GET(list_tests)) {
    std::string filter;
    for (const std::string& name : SelectedTests(source)) filter += (filter.empty() ? "" : ":") + name;
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
  }
  const std::string root = MakeRoot();
  setenv("QUORIN_ROOT", root.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  RemoveRoot(root);
  return rc;
}

// A process started by fork() has only the forking thread: safe only while this is the only one.
bool SingleThreaded() {
  std::error_code ec;
  auto tasks = std::filesystem::directory_iterator("/proc/self/task", ec);
  if (ec) return false;
  int count = 0;
  for (const auto& task : tasks) {
    (void)task;
    ++count;
  }
  return count == 1;
}

[[noreturn]] void RunChild(const std::string& name, const std::string& root) {
  setenv("QUORIN_ROOT", root.c_str(), 1);
  GTEST_FLAG_SET(filter, name);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new OneTestPrinter);
  int rc = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::exit(rc);  // not _exit: the leak checker and other exit handlers run as in any process
}

pid_t Spawn(const char* program, const std::string& name) {
  const std::string filter = "--gtest_filter=" + name;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "QUORIN_ROOT=", 12) != 0 && std::strncmp(*e, "QUORIN_TEST_FORK=", 17) != 0) {
      env.push_back(*e);
    }
  }
  env.push_back(std::string(kInProcessVariable) + "=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>(filter.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Waits for the child until the deadline; true with its status once it has ended.
bool WaitFor(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      pollfd fd{pidfd, POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left > 1000 ? 1000 : left));
    } else {
      usleep(1000);
    }
  }
}

unsigned TimeoutSeconds() {
  const char* text = std::getenv("QUORIN_TEST_TIMEOUT");
  const long seconds = text && *text ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? static_cast<unsigned>(seconds) : 600;
}

// AddressSanitizer checks each test process for leaks as it exits.
constexpr bool kLeakChecked = sanitizers::kAddress;

// Writes each page of [begin, end) with the byte it holds: redzones of the globals in it are
// written too, which AddressSanitizer must not check.
__attribute__((no_sanitize_address)) void TouchPages(std::uintptr_t begin, std::uintptr_t end) {
  for (std::uintptr_t page = begin & ~std::uintptr_t{4095}; page < end; page += 4096) {
    volatile char* byte = reinterpret_cast<volatile char*>(page < begin ? begin : page);
    *byte = *byte;
  }
}

// Gives every page of the loaded modules' writable data a page of this process's own. A forked
// test's leak check reads all of them as it exits (the sanitizer runtime's own tables are
// megabytes), and a page this process has not written is not handed down to the child: each
// would cost every test a page fault. The part made read-only after relocation is left alone.
void MapWritableSegments() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::uintptr_t readOnlyEnd = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type == PT_GNU_RELRO) {
            const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
            readOnlyEnd = end & ~std::uintptr_t{4095};
          }
        }
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          const std::uintptr_t end = begin + segment.p_memsz;
          TouchPages(begin < readOnlyEnd ? readOnlyEnd : begin, end);
        }
        return 0;
      },
      nullptr);
}

int RunEachInItsOwnProcess(const char* program) {
  const std::string source = SourceFile();
  if (!source.empty() && TestsInSourceFile(source) == 0) {
    std::printf("[  FAILED  ] %s=%s: this program has no test of that file\n", kSourceVariable,
                source.c_str());
    return 1;
  }
  const std::vector<std::string> names = SelectedTests(source);
  const unsigned timeout = TimeoutSeconds();
  const bool forking = SingleThreaded();
  if (forking && kLeakChecked) MapWritableSegments();
  std::printf("[==========] %zu tests, each in a process of its own\n", names.size());
  std::fflush(stdout);
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    const std::string root = MakeRoot();
    std::fflush(nullptr);
    const pid_t pid = forking ? fork() : Spawn(program, name);
    if (pid == 0) RunChild(name, root);
    int status = 0;
    std::string problem;
    if (pid < 0) {
      problem = std::string("could not start: ") + std::strerror(errno);
    } else if (!WaitFor(pid, std::chrono::steady_clock::now() + std::chrono::seconds(timeout), status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      problem = "ran longer than " + std::to_string(timeout) + " s and was stopped";
    } else if (WIFSIGNALED(status)) {
      problem = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                strsignal(WTERMSIG(status)) + ")";
    } else if (WEXITSTATUS(status) > 1) {
      problem = "ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
    RemoveRoot(root);
    if (!problem.empty() || status != 0) {
      // A failed test has said why; a test that ended otherwise is named here.
      if (!problem.empty()) std::printf("[  FAILED  ] %s: %s\n", name.c_str(), problem.c_str());
      std::fflush(stdout);
      failed.push_back(name);
    }
  }
  std::printf("[==========] %zu tests ran.\n[  PASSED  ] %zu tests.\n", names.size(),
              names.size() - failed.size());
  if (!failed.empty()) {
    std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
    for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  }
  std::fflush(stdout);
  return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* fork = std::getenv(kInProcessVariable);
  const bool inProcess = (fork && std::strcmp(fork, "0") == 0) || GTEST_FLAG_GET(list_tests) ||
                         !GTEST_FLAG_GET(internal_run_death_test).empty();
  return inProcess ? RunInProcess() : RunEachInItsOwnProcess(argv[0]);
}
