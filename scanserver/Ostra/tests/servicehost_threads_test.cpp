// The scan runtime's host: its command lines and registration under the scan runtime's names,
// the service installation, and a local-server run that holds a file transfer object of its
// own until it is asked to quit, or ends at once when that object cannot be created.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/com/module.h"
#include "platform/com/objectmap.h"
#include "platform/registry/registry.h"
#include "platform/testing/testwait.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/ccomscanserver.h"
#include "scanserver/Ostra/costraservicemodule.h"

// Command lines are run through the service module's Main inside the test process, and the
// registry and the module's lock count show what they did. The two map entries give registration
// and the local server their classes. The tests share one module instance, initialised once for
// the suite and unregistered after each test. Runs as a local server block until they quit, so
// they go on a second thread.
OBJECT_ENTRY_AUTO(CLSID_CoMFileTransfer, CCoMFileTransfer)
OBJECT_ENTRY_AUTO(CLSID_CoMScanServer, CCoMScanServer)

namespace {

// An empty value name reads the key's default value. A missing key, a value that is not a string
// and one too long for the buffer all give "<missing>".
std::u16string ClassText(HKEY root, const std::u16string& key, const char16_t* value) {
  char16_t buffer[1024] = {};
  // The size is in bytes, not characters: 1024 * 2 = 2048.
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) != 0) {
    return u"<missing>";
  }
  return buffer;
}

int OstraMain(std::initializer_list<const char*> args) {
  // The first entry stands for the program name, so the switches begin at index 1 as on a real
  // command line.
  std::vector<const char*> argv{"QuorinOstraNimba35"};
  argv.insert(argv.end(), args.begin(), args.end());
  return COstraServiceModule::Instance().Main(static_cast<int>(argv.size()), argv.data());
}

const std::u16string kOstraAppIdKey = std::u16string(u"AppID\\") + kOstraAppIdText;

class OstraHost : public testing::Test {
 protected:
  static void SetUpTestSuite() { COstraServiceModule::Instance().Init(&platform::ThisModule()); }
  // This runs after a failed assertion too, so a registration does not leak into the next test.
  void TearDown() override { COstraServiceModule::Instance().UnregisterServer(); }
};

TEST_F(OstraHost, RegServerRegistersTheAppIdBothClassesAndTheTypeLibrary) {
  ASSERT_EQ(OstraMain({"-RegServer"}), S_OK);
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, kOstraAppIdKey, u""), u"QuorinOstraNimba35");
  // LocalService makes COM start a service for the class, so plain -RegServer must leave it out;
  // -Service writes it.
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, kOstraAppIdKey, u"LocalService"), u"<missing>");
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, u"AppID\\QuorinOstraNimba35.exe", u"AppID"),
            kOstraAppIdText);
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, u"Quorin.Ostra.ScanServer\\CurVer", u""),
            u"Quorin.Ostra.ScanServer.3");
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, u"Quorin.Ostra.FileTransfer.3\\CLSID", u""),
            u"{8BBD0C78-9539-3DE4-9E20-72CF9211DAB8}");
  const std::u16string scanServer = u"CLSID\\{FDC97D47-B8B7-31C5-B4CA-3E72008A8742}";
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, scanServer, u""), u"CoMScanServer Class");
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, scanServer, u"AppID"), kOstraAppIdText);
  EXPECT_EQ(
      ClassText(HKEY_CLASSES_ROOT, u"TypeLib\\{56F8C99F-0634-3847-BEF9-3967DE562B55}\\1.0", u""),
      u"OstraLib");
  EXPECT_FALSE(COstraServiceModule::Instance().IsInstalled());
  // The slash serves as well as the dash to mark a switch.
  ASSERT_EQ(OstraMain({"/UnregServer"}), S_OK);
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, kOstraAppIdKey, u""), u"<missing>");
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, scanServer, u""), u"<missing>");
}

TEST_F(OstraHost, ServiceInstallsOneServiceHoweverOftenItIsGiven) {
  ASSERT_EQ(OstraMain({"-Service"}), S_OK);
  ASSERT_EQ(OstraMain({"-Service"}), S_OK);
  EXPECT_TRUE(COstraServiceModule::Instance().IsInstalled());
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, kOstraAppIdKey, u"LocalService"), u"QuorinOstraNimba35");
  EXPECT_EQ(ClassText(HKEY_CLASSES_ROOT, kOstraAppIdKey, u"ServiceParameters"), u"-Service");
  const std::u16string serviceKey = u"System\\CurrentControlSet\\Services\\QuorinOstraNimba35";
  EXPECT_EQ(ClassText(HKEY_LOCAL_MACHINE, serviceKey, u"Description"),
            u"Drives Quorin laser scanners.");
  EXPECT_EQ(ClassText(HKEY_LOCAL_MACHINE, serviceKey, u"DisplayName"),
            u"Quorin Ostra Scan Runtime (Nimba 3.6)");
  const std::u16string imagePath = ClassText(HKEY_LOCAL_MACHINE, serviceKey, u"ImagePath");
  // The quotes keep a path with spaces in one piece. A missing value fails here too, as
  // "<missing>" begins with another character.
  EXPECT_EQ(imagePath.front(), u'"');
  EXPECT_EQ(imagePath.back(), u'"');
}

TEST_F(OstraHost, ALocalServerHoldsItsOwnTransferUntilItIsAskedToQuit) {
  // The run creates its own transfer object through the registered class, so registration has to
  // come first.
  ASSERT_EQ(OstraMain({"-RegServer"}), S_OK);
  testing::internal::CaptureStdout();
  std::future<int> run = std::async(std::launch::async, [] { return OstraMain({}); });
  // The run's own object holds the module.
  testwait::Eventually([] { return platform::ThisModule().GetLockCount() > 0; },
                       std::chrono::seconds(10), std::chrono::milliseconds(5));
  EXPECT_GT(platform::ThisModule().GetLockCount(), 0);
  // A wait of zero only asks for the state: the run must still be going while it holds the module.
  EXPECT_NE(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  COstraServiceModule::Instance().PostQuit();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Service started"), std::string::npos) << output;
  EXPECT_FALSE(COstraServiceModule::Instance().IsRunningAsService());
  // The run has let go of its object by the time it returns.
  EXPECT_EQ(platform::ThisModule().GetLockCount(), 0);
}

TEST_F(OstraHost, WithoutItsOwnTransferTheRunEndsAtOnce) {
  ASSERT_EQ(OstraMain({"-RegServer"}), S_OK);
  // Without this key the ProgID no longer leads to a class, so the run cannot create its transfer
  // object although the rest is registered.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Quorin.Ostra.FileTransfer.3"), ERROR_SUCCESS);
  testing::internal::CaptureStdout();
  std::future<int> run = std::async(std::launch::async, [] { return OstraMain({}); });
  const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Ends the capture before any assertion can leave the test; the text itself is not needed.
  testing::internal::GetCapturedStdout();
  // A future from std::async waits for its thread when destroyed, so a run that is still going
  // must be told to quit before the assertion returns, or the test would hang.
  if (!ended) COstraServiceModule::Instance().PostQuit();
  ASSERT_TRUE(ended);
  EXPECT_EQ(run.get(), 0);
}

}  // namespace
