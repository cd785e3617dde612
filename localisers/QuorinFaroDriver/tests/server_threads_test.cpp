// The FARO driver's server program: what its switches register, install and remove, and its run
// as the Windows service that the service switch installed, started and stopped by the service
// manager, with its reports in the event log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "platform/service/eventlog.h"
#include "platform/service/winsvc.h"
#include "platform/testing/testwait.h"

namespace {

// The class and AppID keys are looked up below HKEY_CLASSES_ROOT, the service key below
// HKEY_LOCAL_MACHINE.
constexpr char16_t kClassKey[] = u"CLSID\\{339BFD9F-821B-4E97-A851-3347FDFB4C25}";
constexpr char16_t kAppIdKey[] = u"AppID\\{85F145C9-602A-4EF9-89F9-C66DD674F4AD}";
constexpr char16_t kServiceKey[] = u"System\\CurrentControlSet\\Services\\QuorinFaroDriver";

// A value's text, "-" when it is missing.
std::u16string RegistryText(HKEY root, const std::u16string& key, const char16_t* name = u"") {
  char16_t text[1024] = {};
  // The size is counted in bytes, not in characters, as RegGetValueW expects.
  DWORD size = sizeof text;
  // Multi-string values are let through because DependOnService is one. The returned string ends
  // at the first terminator, so only the first entry of such a list is seen. A value of another
  // type, or one too long for the buffer, also gives "-".
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, text,
                   &size) != 0) {
    return u"-";
  }
  return text;
}

// Blocks until the program has ended, so the registry can be checked straight afterwards. The
// quotes keep a path with spaces together.
int RunProgram(const char* switches) {
  return std::system((std::string("\"" QUORIN_FARO_DRIVER_PROGRAM "\" ") + switches).c_str());
}

std::u16string Program() { return platform::Utf8ToUtf16(QUORIN_FARO_DRIVER_PROGRAM); }

// A failed query gives 0, which is none of the Windows service states (SERVICE_STOPPED is 1), so
// waiting for a real state cannot succeed by mistake.
DWORD ServiceState(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Waits (at most 10 s) for the service's state.
bool WaitForState(SC_HANDLE service, DWORD state) {
  return testwait::Eventually([&] { return ServiceState(service) == state; },
                              std::chrono::seconds(10), std::chrono::milliseconds(10));
}

// Takes only the texts, in the order in which the log returns them.
std::vector<std::u16string> Reports() {
  std::vector<std::u16string> texts;
  for (const platform::EventRecord& record : platform::ReadEventLog(u"QuorinFaroDriver")) {
    texts.push_back(record.text);
  }
  return texts;
}

TEST(FaroServerProgram, RegServerRegistersTheClassItsProgIdsAndTheAppId) {
  // The switches in these tests begin with a dash or a slash and vary in case, and the program
  // must accept each form.
  ASSERT_EQ(RunProgram("-RegServer"), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClassKey), u"Faro Localiser");
  // Only the presence of the command is checked, not its path.
  EXPECT_NE(RegistryText(HKEY_CLASSES_ROOT, std::u16string(kClassKey) + u"\\LocalServer32"), u"-");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, std::u16string(kClassKey) + u"\\ProgID"),
            u"Quorin.Localiser.FaroDriver.1");
  EXPECT_EQ(
      RegistryText(HKEY_CLASSES_ROOT, std::u16string(kClassKey) + u"\\VersionIndependentProgID"),
      u"Quorin.Localiser.FaroDriver");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Quorin.Localiser.FaroDriver\\CurVer"),
            u"Quorin.Localiser.FaroDriver.1");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppIdKey), u"QuorinFaroDriver");
  // This key leads from the program's file name to its AppID.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"AppID\\QuorinFaroDriver.EXE", u"AppID"),
            u"{85F145C9-602A-4EF9-89F9-C66DD674F4AD}");
  // Without LocalService, COM starts the program itself. With it, COM asks the service manager to
  // start the named service.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"), u"-")
      << "a plain local server";
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kServiceKey, u"ImagePath"), u"-") << "no service";

  ASSERT_EQ(RunProgram("/UNREGSERVER"), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClassKey), u"-");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Quorin.Localiser.FaroDriver\\CurVer"), u"-");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppIdKey), u"-");
}

TEST(FaroServerProgram, TheServiceSwitchInstallsTheServiceThatTheServiceManagerRuns) {
  ASSERT_EQ(RunProgram("/Service"), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"), u"QuorinFaroDriver");
  // The path is stored in quotes, so Windows reads one with spaces as a single program.
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kServiceKey, u"ImagePath"), u"\"" + Program() + u"\"");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kServiceKey, u"DependOnService"), u"RPCSS");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kServiceKey, u"ObjectName"),
            u"NT AUTHORITY\\LocalService")
      << "the least privileged account";

  // Full access needs administrator rights, so without them the test ends at the next line.
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenServiceW(manager, u"QuorinFaroDriver", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  // StartServiceW returns before the service is up. The stop request has to wait for the running
  // state, since a service that is still starting may refuse controls.
  EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));
  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
  // The whole list is compared, so one more report from this source, or another order, fails the
  // test.
  EXPECT_EQ(Reports(), (std::vector<std::u16string>{u"Service started", u"Service stopped"}));
  // Windows keeps a deleted service until its last handle is closed, so both handles go before the
  // program removes it below.
  CloseServiceHandle(service);
  CloseServiceHandle(manager);

  // Registering as a plain server again removes the service and its naming value.
  ASSERT_EQ(RunProgram("/RegServer"), 0);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppIdKey, u"LocalService"), u"-");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kServiceKey, u"ImagePath"), u"-");
  // Leaves no registration behind for later runs.
  ASSERT_EQ(RunProgram("/UnregServer"), 0);
}

}  // namespace
