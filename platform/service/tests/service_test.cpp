// The service control manager stand-in: the database, starting and stopping a service process,
// marked deletion, and a crashed service reading as stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/chars/utf.h"
#include "platform/service/processes.h"
#include "platform/service/servicestate.h"
#include "platform/service/winsvc.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Must equal the default name in the fake service program, because the command line built by
// FakeService passes only the delay and the program then registers under its default.
const char16_t kName[] = u"FakeService";

// Gives each test a manager handle and removes the services it created. All tests use the same
// service name, so one left behind would make the next test's Create fail.
class ServiceManager : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  // Stops and waits before deleting, since deleting a running service only marks it and the name
  // would stay taken. For a service that a test has already removed, these calls fail and
  // WaitForState returns at once, so only closing the handle matters.
  void TearDown() override {
    for (SC_HANDLE service : services_) {
      SERVICE_STATUS status;
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      WaitForState(service, SERVICE_STOPPED);
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager_);
  }

  // Only a successful handle is kept for TearDown, so the creations that tests expect to fail
  // leave nothing to clean up.
  SC_HANDLE Create(const std::string& commandLine, DWORD startType = SERVICE_DEMAND_START) {
    const std::u16string path = platform::Utf8ToUtf16(commandLine);
    // The dependency list is a sequence of strings ended by an empty one: the written null ends
    // "RPCSS" and the literal's own null ends the list.
    SC_HANDLE service = CreateServiceW(
        manager_, kName, u"Fake service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, startType,
        SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, u"RPCSS\0", nullptr, nullptr);
    if (service) services_.push_back(service);
    return service;
  }

  // Zero stands for a failed query. It cannot clash with a real state, since those start at
  // SERVICE_STOPPED, which is 1.
  static DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
  }

  // Polls for at most 5 s; false at once for a service that is gone.
  static bool WaitForState(SC_HANDLE service, DWORD state) {
    for (int i = 0; i < 500; ++i) {
      const DWORD now = State(service);
      if (now == state) return true;
      if (now == 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The quotes keep a program path with spaces in one piece, and the delay follows as the
  // program's first argument, as in "<program>" 200.
  static std::string FakeService(int stopDelayMs = 0) {
    return "\"" QUORIN_FAKE_SERVICE "\" " + std::to_string(stopDelayMs);
  }

  SC_HANDLE manager_ = nullptr;
  std::vector<SC_HANDLE> services_;
};

TEST_F(ServiceManager, CreateOpenAndCreateTwice) {
  // Clears the thread's last error so that the code read below must come from the failed open.
  SetLastError(0);
  EXPECT_EQ(OpenServiceW(manager_, kName, SERVICE_QUERY_CONFIG), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  ASSERT_NE(Create(FakeService()), nullptr);
  EXPECT_EQ(State(services_[0]), SERVICE_STOPPED);
  EXPECT_EQ(Create(FakeService()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
  // Opening in lower case finds the service created as "FakeService", so names are compared
  // without regard to case.
  SC_HANDLE opened = OpenServiceW(manager_, u"fakeservice", SERVICE_QUERY_CONFIG);
  ASSERT_NE(opened, nullptr);
  CloseServiceHandle(opened);
}

TEST_F(ServiceManager, StartRunsTheProgramAsServiceAndStopEndsIt) {
  SC_HANDLE service = Create(FakeService());
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  // Start returns no pid, so the test takes it from the status file that the service's process and
  // the manager share.
  const int pid = platform::ReadServiceState(kName).pid;
  EXPECT_NE(platform::ProcessStartTime(pid), 0u);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  // A stop is only a request: the status handed back still shows the service running, and the
  // caller has to poll until it reads as stopped.
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  ASSERT_TRUE(WaitForState(service, SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  // Started again, it runs again.
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));
}

TEST_F(ServiceManager, AKilledServiceReadsAsStopped) {
  SC_HANDLE service = Create(FakeService());
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
  // SIGKILL cannot be caught, so the program never gets to report SERVICE_STOPPED. The query has
  // to notice that the process is gone rather than repeat the last reported state.
  kill(platform::ReadServiceState(kName).pid, SIGKILL);
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
}

TEST_F(ServiceManager, StartFailures) {
  // Creation accepts a program that does not exist. The error appears only on start, and the
  // service must still read as stopped afterwards.
  SC_HANDLE service = Create("\"/nonexistent/program\" -Service");
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(State(service), SERVICE_STOPPED);
  // SERVICE_NO_CHANGE and the null pointers leave the other settings alone, so only the start type
  // changes. Below, 9 is refused because it is not a start type.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);
  EXPECT_FALSE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, 9, SERVICE_NO_CHANGE, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ServiceManager, DeletingARunningServiceMarksItUntilItStops) {
  // The 200 ms delay holds the service in its stopping phase for a while, so the marked service
  // does not vanish the moment it is told to stop.
  SC_HANDLE service = Create(FakeService(200));
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  ASSERT_TRUE(WaitForState(service, SERVICE_RUNNING));
  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  // A marked service still occupies its name, and creation reports the mark rather than
  // ERROR_SERVICE_EXISTS.
  EXPECT_EQ(Create(FakeService()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  // Polls for up to 500 times 10 ms, 5 s, until the query fails. That failing query is the last
  // call made, so the error read after the loop is its own. The handle is still open, so the
  // removal does not wait for it to be closed.
  for (int i = 0; i < 500 && QueryServiceStatus(service, &status); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(OpenServiceW(manager_, kName, SERVICE_QUERY_CONFIG), nullptr);
}

// Needs no fixture, since no service is involved: the test program was started by hand or by a
// test runner, not by StartService. Both the dispatcher and the handler registration must refuse,
// and neither callback should run.
TEST(ServiceDispatcher, FailsInAProcessNotStartedForTheService) {
  char16_t name[] = u"FakeService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  EXPECT_EQ(RegisterServiceCtrlHandlerW(name, [](DWORD) {}), nullptr);
}

}  // namespace
