// The service manager of the scanner service's hooks over the service stand-in, the task-name
// patterns, and the task killer, which ends only processes of installed services.
#include "scanserver/QuorinScannerServiceNimba35/host/mservicemanager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/service/processes.h"
#include "platform/service/servicestate.h"

namespace {

TEST(TaskNameMatches, Patterns) {
  // The table pins the matching rules. Case is ignored, also inside a range, so "Banana" fits
  // "[a-c]*". The pattern has to cover the whole text, * may stand for nothing, and ? takes
  // exactly one character: "Scanner?" fits "Scanners" but not "Scanner". A range without its end
  // or a bracket left open, as in "[a-]" and "[a-c", does not match "b".
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {{"ScannerService", "ScannerService", true},
               {"SCANNERSERVICE", "scannerservice", true},
               {"ScannerService", "scanner*", true},
               {"ScannerControl", "scanner*", true},
               {"apple", "[a-c]*", true},
               {"Banana", "[a-c]*", true},
               {"delta", "[a-c]*", false},
               {"Scanner", "Scanner?", false},
               {"Scanners", "Scanner?", true},
               {"abc", "a*c", true},
               {"abd", "a*c", false},
               {"", "*", true},
               {"b", "[a-]", false},
               {"b", "[a-c", false},
               {"x", "[xyz]", true},
               {"ScannerService", "Scanner", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(TaskNameMatches(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
  }
}

// Errors are indexed from 0, so in a chain of three this reads index 2, the last one.
const MError* Outermost(const MException& chain) { return chain.GetError(chain.GetCount() - 1); }

// A null error gives an empty name, so a comparison fails with a message instead of crashing the
// test.
MString ErrorName(const MException& chain) {
  const MError* error = Outermost(chain);
  return error ? error->GetName() : MString();
}

class ServiceManagerTest : public testing::Test {
 protected:
  void TearDown() override {
    for (int pid : m_children) {
      // The signal ends the child, and waitpid then collects its exit status so that no zombie
      // process stays behind for the next test.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const platform::ServiceState state = platform::ReadServiceState(u"ScannerService");
    // A pid of 0 would make kill signal the test's own process group, hence the check.
    if (state.pid > 0) kill(state.pid, SIGKILL);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"ScannerService", SERVICE_ALL_ACCESS);
    if (service) {
      // SIGKILL takes effect some time after the call, so this waits up to about 5 s (500 rounds
      // of 10 ms) for the service to count as stopped before it is deleted.
      for (int i = 0; i < 500 && State() != SERVICE_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }

  // The command line is stored as given, so callers put the program path in quotes themselves. A
  // failed ASSERT_NE leaves this helper but not the test that called it.
  static void Install(const std::string& commandLine) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    const std::u16string path = platform::Utf8ToUtf16(commandLine);
    SC_HANDLE service =
        CreateServiceW(manager, u"ScannerService", nullptr, SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  static DWORD State() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"ScannerService", SERVICE_QUERY_CONFIG);
    SERVICE_STATUS status{};
    // 0 stands for a failed query. The service states start at SERVICE_STOPPED, which is 1, so 0
    // is never mistaken for one.
    const DWORD state = QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return state;
  }

  static bool WaitForState(DWORD state) {
    for (int i = 0; i < 500; ++i) {
      if (State() == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A copy of the fake service program named name, in folder below the root.
  static std::string CopyProgram(const std::string& folder, const std::string& name) {
    const std::string dir = platform::RootFolder() + "/" + folder;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    // Two tests put a copy at installed/ScannerService.exe; overwriting lets the later one succeed
    // if the earlier copy is still there.
    std::filesystem::copy_file(QUORIN_FAKE_SERVICE, path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // Runs program as a plain process that lingers; its pid.
  int Run(const std::string& program) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(program.c_str(), program.c_str(), "0", "ScannerService", "linger", nullptr);
      // Reached when execl fails. _exit skips the exit handlers and buffered output that the child
      // inherited from the test program.
      _exit(127);
    }
    // Recorded before the wait below, so TearDown ends the child even if it never shows up in the
    // process list.
    m_children.push_back(pid);
    // Right after fork the child still shows the test program as its executable. KillTask could
    // miss it then, so this waits until the list shows the new path, the child is gone or about 5
    // s have passed.
    for (int i = 0; i < 500 && platform::ProcessStartTime(pid) != 0; ++i) {
      bool started = false;
      for (const auto& entry : platform::ListProcesses())
        started |= entry.pid == pid && entry.executable == program;
      if (started) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  }

  std::vector<int> m_children;
};

TEST_F(ServiceManagerTest, MissingServiceIsNoError) {
  MServiceManager manager;
  EXPECT_EQ(manager.Open(_T("ScannerService")), nullptr);
  // A missing service is reported as false; an exception from these calls would fail the test.
  EXPECT_FALSE(manager.Start(_T("ScannerService")));
  EXPECT_FALSE(manager.Stop(_T("ScannerService")));
  EXPECT_FALSE(manager.Disable(_T("ScannerService")));
  EXPECT_FALSE(manager.Kill(_T("ScannerService")));
}

TEST_F(ServiceManagerTest, StartStopAndStartingARunningService) {
  Install("\"" QUORIN_FAKE_SERVICE "\" 0 ScannerService");
  MServiceManager manager;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(manager.Stop(_T("ScannerService")));
  // Stopping a service that is already stopped counts as success and has to return without a wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(400));
  ASSERT_TRUE(manager.Start(_T("ScannerService")));
  // The second Start must meet a service that is fully running, or it could fail with another
  // error code.
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  try {
    manager.Start(_T("ScannerService"));
    ADD_FAILURE() << "a running service started again";
  } catch (const MException& chain) {
    EXPECT_EQ(ErrorName(chain),
              MakeErrorName(_T("MServiceManager"), _T("Start"), _T("StartService")));
    // 1056 is the Windows code ERROR_SERVICE_ALREADY_RUNNING, kept as text among the error's
    // parameters.
    EXPECT_EQ(Outermost(chain)->GetParameters().at(_T("errorCode")), MString(_T("1056")));
  }
  EXPECT_TRUE(manager.Stop(_T("ScannerService")));
  // Checked without a wait: Stop must not return before the service has stopped.
  EXPECT_EQ(State(), SERVICE_STOPPED);
}

TEST_F(ServiceManagerTest, AServiceThatStopsTooSlowlyTimesOut) {
  Install("\"" QUORIN_FAKE_SERVICE "\" 7000 ScannerService");
  MServiceManager manager;
  ASSERT_TRUE(manager.Start(_T("ScannerService")));
  ASSERT_TRUE(WaitForState(SERVICE_RUNNING));
  const auto before = std::chrono::steady_clock::now();
  try {
    manager.Stop(_T("ScannerService"));
    ADD_FAILURE() << "no time-out";
  } catch (const MException& chain) {
    EXPECT_EQ(ErrorName(chain), MakeErrorName(_T("MServiceManager"), _T("Stop"), _T("Timeout")));
  }
  // The lower bound shows that Stop waited nearly 5 s before it gave up, and did not fail at once.
  // TearDown then kills the process.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(4900));
}

TEST_F(ServiceManagerTest, KillTaskEndsOnlyProcessesOfInstalledServices) {
  const std::string installed = CopyProgram("installed", "ScannerService.exe");
  // Same file name, other folder: the path alone tells the two processes apart.
  const std::string stranger = CopyProgram("stranger", "ScannerService.exe");
  Install("\"" + installed + "\"");
  const int service = Run(installed);
  const int other = Run(stranger);
  // Proves that the process was alive, so that a start time of 0 after KillTask means it was
  // ended.
  ASSERT_NE(platform::ProcessStartTime(service), 0u);
  EXPECT_EQ(KillTask(_T("ScannerService")), 1);
  EXPECT_EQ(platform::ProcessStartTime(service), 0u);
  EXPECT_NE(platform::ProcessStartTime(other), 0u);
  // The other process still runs and its name still matches, so a result of 0 shows that the path
  // decides, for the plain name and for the pattern.
  EXPECT_EQ(KillTask(_T("ScannerService")), 0);
  EXPECT_EQ(KillTask(_T("scanner*")), 0);
  MServiceManager manager;
  EXPECT_FALSE(manager.Kill(_T("ScannerService")));
}

TEST_F(ServiceManagerTest, KillTaskMatchesTheWholeNameAndPatterns) {
  const std::string installed = CopyProgram("installed", "ScannerService.exe");
  Install("\"" + installed + "\"");
  Run(installed);
  EXPECT_EQ(KillTask(_T("scannerservice.EXE")), 1);
  Run(installed);
  // The range r to t takes the "S" of "ScannerService" because case is ignored.
  EXPECT_EQ(KillTask(_T("[r-t]canner*")), 1);
  Run(installed);
  // One letter short of the name, so nothing is ended and TearDown has to kill this process.
  EXPECT_EQ(KillTask(_T("ScannerServic")), 0);
}

}  // namespace
