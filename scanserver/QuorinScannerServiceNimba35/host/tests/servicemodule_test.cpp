// The scanner service's host: its command lines and registration, the service installation,
// a local-server run that ends on a quit request, the errors that end a run, the exit log and
// the hooks that push the competing "ScannerService" aside.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "framework/core/mlogfolder.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/com/module.h"
#include "platform/com/objectmap.h"
#include "platform/files/root.h"
#include "platform/registry/registry.h"
#include "platform/service/servicestate.h"
#include "scanserver/QuorinScannerServiceNimba35/control/ccomscannercontrol.h"
#include "scanserver/QuorinScannerServiceNimba35/host/cscannerservicemodule.h"
#include "scanserver/QuorinScannerServiceNimba35/host/serviceclasses.h"

namespace {

// The scanner control class in this test's object map, as the service library serves it.
const platform::ObjectEntryRegistrar g_scannerControl(platform::ObjectMapEntry{
    &CLSID_CoMScannerControl,
    [](REFIID riid, void** ppv) -> HRESULT {
      // The factory receives the creator function, not a finished object, so a control is made
      // when a client asks the factory for one.
      return CCoMScannerControl::_ClassFactoryClass::Create(
          &platform::ThisModule(), &CCoMScannerControl::_CreatorClass::CreateInstance, riid, ppv);
    },
    [](BOOL bRegister) {
      return platform::UpdateClassRegistration(platform::ThisModule(), kScannerControlClass,
                                               bRegister);
    }});

// An empty value name reads the key's default value. The size is counted in bytes, 2048 for the
// 1024 characters. A value that is absent, not a string or too long for the buffer comes back as
// "<missing>", which keeps it apart from an empty text.
std::u16string ReadText(HKEY root, const std::u16string& key, const char16_t* value) {
  char16_t buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) != 0) {
    return u"<missing>";
  }
  return buffer;
}

// The setting outlives the call, so a test that switches one on has to switch it off again for the
// tests after it.
void SetServiceBool(const TCHAR* subKey, const TCHAR* name, bool value) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + subKey);
  registry.SetRootKey(1);
  ASSERT_TRUE(registry.WriteBool(name, value));
}

int Main(std::initializer_list<const char*> args) {
  // The program name takes index 0, as in a real start, so the arguments under test begin at index
  // 1.
  std::vector<const char*> argv{"QuorinScannerServiceNimba35"};
  argv.insert(argv.end(), args.begin(), args.end());
  return CScannerServiceModule::Instance().Main(static_cast<int>(argv.size()), argv.data());
}

const std::u16string kAppIdKey = std::u16string(u"AppID\\") + kServiceAppId;

class ServiceModuleTest : public testing::Test {
 protected:
  // The tests share the one module object, so it is set up once for the suite; what a test changes
  // in it can be seen by the next.
  static void SetUpTestSuite() { CScannerServiceModule::Instance().Init(&platform::ThisModule()); }
  void TearDown() override {
    // Takes away whatever the test registered, so each test starts without the AppID key and
    // registers what it needs.
    CScannerServiceModule::Instance().UnregisterServer();
    const platform::ServiceState state = platform::ReadServiceState(u"ScannerService");
    if (state.pid > 0) kill(state.pid, SIGKILL);
  }

  // Runs the program entry on a thread and asks it to quit until it returns (at most 10 s);
  // its exit code and what it printed.
  static std::pair<int, std::string> RunUntilQuit(std::initializer_list<const char*> args) {
    testing::internal::CaptureStdout();
    // Copying args copies just a view; the array itself belongs to the caller's expression. It
    // lives long enough because the future's destructor waits for the thread before this function
    // returns.
    std::future<int> run = std::async(std::launch::async, [args] { return Main(args); });
    // Each round waits 50 ms and then asks again, since a request that comes before the run is
    // ready to take it may have no effect. 200 rounds make the 10 s.
    for (int i = 0;
         i < 200 && run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
      CScannerServiceModule::Instance().ShutdownServiceModule();
    }
    const bool ended = run.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    std::string output = testing::internal::GetCapturedStdout();
    // Calling get on a run that has not ended would block, so -1 stands in for the exit code.
    if (!ended) return {-1, output};
    return {run.get(), output};
  }
};

TEST_F(ServiceModuleTest, WithoutTheAppIdTheProgramEndsWithTheRegistryError) {
  // The registry's own error code, 2, comes back as the exit code, not wrapped in an HRESULT.
  EXPECT_EQ(Main({}), ERROR_FILE_NOT_FOUND);
  // A keyword followed by more text is no keyword: the program starts (and ends the same way).
  EXPECT_EQ(Main({"-RegServer", "extra"}), ERROR_FILE_NOT_FOUND);
}

TEST_F(ServiceModuleTest, RegServerRegistersAppIdClassesAndTypeLibraryButNoService) {
  // Written in lower case here and in mixed case elsewhere: the keywords ignore case.
  ASSERT_EQ(Main({"-regserver"}), S_OK);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u""), u"QuorinScannerServiceNimba35");
  // The LocalService value marks a registration as a service, so a plain local server must not
  // have it.
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"), u"<missing>");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\QuorinScannerServiceNimba35.exe", u"AppID"),
            kServiceAppId);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Quorin.ScannerService.ScannerControl\\CurVer", u""),
            u"Quorin.ScannerService.ScannerControl.3");
  const std::u16string classKey = u"CLSID\\{101F6B73-9904-3192-8CD7-1AB0945E634F}";
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey, u""), u"CoMScannerControl Class");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey, u"AppID"), kServiceAppId);
  EXPECT_EQ(
      ReadText(HKEY_CLASSES_ROOT, u"TypeLib\\{BC197047-9293-3C10-B57B-55DAA8B3BF54}\\1.0", u""),
      u"SCANNERSERVICELib");
  EXPECT_FALSE(CScannerServiceModule::Instance().IsInstalled());
  ASSERT_EQ(Main({"-UnregServer"}), S_OK);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u""), u"<missing>");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey, u""), u"<missing>");
}

TEST_F(ServiceModuleTest, ServiceRegistersAndInstallsTheServiceAndRegServerRemovesIt) {
  // The slash is accepted as well as the dash that the other tests use.
  ASSERT_EQ(Main({"/Service"}), S_OK);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"),
            u"QuorinScannerServiceNimba35");
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u"ServiceParameters"), u"-Service");
  EXPECT_TRUE(CScannerServiceModule::Instance().IsInstalled());
  const std::u16string serviceKey =
      u"System\\CurrentControlSet\\Services\\QuorinScannerServiceNimba35";
  const std::u16string imagePath = ReadText(HKEY_LOCAL_MACHINE, serviceKey, u"ImagePath");
  // The quotes keep a program path with spaces in one piece when the service is started.
  EXPECT_EQ(imagePath.front(), u'"');
  EXPECT_EQ(imagePath.back(), u'"');
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, serviceKey, u"DisplayName"),
            u"Quorin Scanner Service (Nimba 3.6)");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, serviceKey, u"Description"),
            u"Drives Quorin laser scanners.");
  // Installing a service that is already there counts as success.
  EXPECT_TRUE(CScannerServiceModule::Instance().Install());
  // Changing back to a local server has to undo both parts, the installed service and the
  // LocalService value.
  ASSERT_EQ(Main({"-RegServer"}), S_OK);
  EXPECT_FALSE(CScannerServiceModule::Instance().IsInstalled());
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"), u"<missing>");
}

TEST_F(ServiceModuleTest, StartedFromAConsoleWithLocalServiceItRunsAsALocalServer) {
  ASSERT_EQ(Main({"-Service"}), S_OK);
  const auto [code, output] = RunUntilQuit({});
  EXPECT_EQ(code, 0);
  EXPECT_NE(output.find("Service started"), std::string::npos) << output;
  // LocalService is registered, yet the run does not count as a service because it was started
  // directly and not by the service manager.
  EXPECT_FALSE(CScannerServiceModule::Instance().IsRunningAsService());
}

TEST_F(ServiceModuleTest, TheCrashHandlerWritesTheServiceDumpsIntoTheLogFolder) {
  MFinalErrorHandler& handler = CScannerServiceModule::Instance().GetCrashHandler();
  EXPECT_EQ(handler.GetModuleName(), MString(_T("QuorinScannerServiceNimba35")));
  EXPECT_EQ(handler.GetDumpFolder(), GetLogFolder());
  EXPECT_NE(handler.GetLogger(), nullptr);
}

TEST_F(ServiceModuleTest, ABadServiceRequestChangesNothing) {
  ASSERT_EQ(Main({"-RegServer"}), S_OK);
  ASSERT_EQ(RunUntilQuit({}).first, 0);  // a local server writes its event texts to stdout
  testing::internal::CaptureStdout();
  const DWORD before = CScannerServiceModule::Instance().GetServiceState();
  // Windows leaves the control codes 128 to 255 to each service's own use. This module answers 128
  // with the event text alone.
  CScannerServiceModule::Instance().Handler(128);
  EXPECT_EQ(CScannerServiceModule::Instance().GetServiceState(), before);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Bad service request"), std::string::npos);
}

TEST_F(ServiceModuleTest, KeepServicesAliveWithoutAResponderEndsTheRun) {
  ASSERT_EQ(Main({"-RegServer"}), S_OK);
  SetServiceBool(_T("General"), _T("KeepServicesAlive"), true);
  testing::internal::CaptureStdout();
  // No quit request is sent here, unlike in RunUntilQuit: the run has to end by itself because of
  // the error.
  std::future<int> run = std::async(std::launch::async, [] { return Main({}); });
  const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const std::string output = testing::internal::GetCapturedStdout();
  // Reset before the assertions, since a failing ASSERT_TRUE leaves the test at once and the
  // setting would spoil later runs.
  SetServiceBool(_T("General"), _T("KeepServicesAlive"), false);
  // Without this the future's destructor would wait for a run that nothing else ends.
  if (!ended) CScannerServiceModule::Instance().PostQuit();
  ASSERT_TRUE(ended);
  // The error is seen in the output; the exit code stays 0.
  EXPECT_EQ(run.get(), 0);
  EXPECT_NE(output.find("CreateLifetickResponder"), std::string::npos) << output;
  EXPECT_NE(output.find("Error codes:"), std::string::npos) << output;
}

TEST_F(ServiceModuleTest, DumpFlowOnExitWritesTheExitLog) {
  ASSERT_EQ(Main({"-RegServer"}), S_OK);
  SetServiceBool(_T("Logging\\Modules"), _T("DumpFlowOnExit"), true);
  const auto [code, output] = RunUntilQuit({});
  SetServiceBool(_T("Logging\\Modules"), _T("DumpFlowOnExit"), false);
  EXPECT_EQ(code, 0);
  int found = 0;
  // Searches the whole tree below the root, so the test does not depend on where the log folder
  // lies.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::RootFolder())) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test.
    if (name.rfind("ScannerService_exit_", 0) != 0) continue;
    ++found;
    // Date and time differ from run to run, so just the length is compared: 20 characters of
    // prefix, 13 of time stamp and 4 of extension make 37.
    EXPECT_EQ(name.size(), std::string("ScannerService_exit_20110303_1405.log").size()) << name;
    // Exactly read and write for the owner (0600); any further permission bit fails the test.
    EXPECT_EQ(std::filesystem::status(entry.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  EXPECT_EQ(found, 1);
}

TEST_F(ServiceModuleTest, TheHooksStopTheCompetingServiceAndStartItAgain) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = CreateServiceW(
      manager, u"ScannerService", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
      SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"\"" QUORIN_FAKE_SERVICE_U "\" 0 ScannerService",
      nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  // The zeroed status makes a failed query give 0, which is none of the service states.
  auto state = [service] {
    SERVICE_STATUS status{};
    QueryServiceStatus(service, &status);
    return status.dwCurrentState;
  };
  auto waitFor = [&](DWORD wanted) {
    for (int i = 0; i < 500 && state() != wanted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The state is read once more after the loop, so a change during the last pause still counts.
    return state() == wanted;
  };
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  ASSERT_TRUE(waitFor(SERVICE_RUNNING));
  CScannerServiceModule::Instance().InitialiseServiceModule();
  // Checked without a wait: the hook must not return before the other service has stopped.
  EXPECT_EQ(state(), SERVICE_STOPPED);
  CScannerServiceModule::Instance().UninitialiseServiceModule();
  // The start may still be in progress when the hook returns, so this one is waited for.
  EXPECT_TRUE(waitFor(SERVICE_RUNNING));
  // Given back once: a second clean-up starts nothing.
  SERVICE_STATUS status;
  // Stopped by hand, so that an unwanted second start would show as a change of state.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  ASSERT_TRUE(waitFor(SERVICE_STOPPED));
  CScannerServiceModule::Instance().UninitialiseServiceModule();
  // Leaves such a start 100 ms to become visible before the state is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(state(), SERVICE_STOPPED);
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

}  // namespace
