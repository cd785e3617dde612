// The server program's control: the installation key and its missing values, the program
// started with its words and no shell, noticed when it exits by itself, asked to quit, and ended
// when it ignores the request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mlogger.h"
#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinOcmmDriver/mocmmserverprogram.h"
#include "platform/registry/registry.h"
#include "platform/testing/testwait.h"

namespace {

using testtext::T;

// QUORIN_ROOT must be set in the environment, as a std::string cannot be built from a null
// pointer. The scripts below write under the same directory.
std::string Root() { return std::getenv("QUORIN_ROOT"); }

// The file's text once it exists, waiting up to 20 s.
std::string WaitForFile(const std::string& path) {
  std::string text = "<none>";
  testwait::Eventually(
      [&] {
        std::ifstream in(path);
        if (in) text.assign(std::istreambuf_iterator<char>(in), {});
        return in.is_open();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(10));
  return text;
}

void SetValue(HKEY key, const char16_t* name, const std::u16string& value) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

// The installation key with the values given (null: absent).
void Install(const char16_t* path, const char16_t* version, const char16_t* build) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A null value is skipped, not deleted: whatever an earlier call stored stays in the key, so
  // successive calls add up.
  if (path) SetValue(key, u"InstallPath", path);
  if (version) SetValue(key, u"Version", version);
  if (build) SetValue(key, u"BuildNumber", build);
  RegCloseKey(key);
}

// Gives the name of the last error in the exception's list, or empty text when the start
// succeeded, so that success and failure can be compared in the same way.
std::string Raised(MOcmmServerProgram& program, const std::vector<MString>& words) {
  try {
    program.LookUpAndStart(words);
  } catch (const MException& error) {
    return testtext::Utf8(error.GetError(error.GetCount() - 1)->GetName());
  }
  return "";
}

// The shell's words: it writes its arguments after $0 into words.txt, then waits.
std::vector<MString> Recording(bool ignoreQuit) {
  // The trap comes first, so a shell that is to ignore the request does so before its file
  // appears. The words go to a temporary file that is then renamed, so a reader never sees half of
  // them.
  const std::string script = std::string(ignoreQuit ? "trap '' TERM; " : "") +
                             "printf '%s\\n' \"$@\" > \"$QUORIN_ROOT/words.tmp\"; "
                             "/bin/mv \"$QUORIN_ROOT/words.tmp\" \"$QUORIN_ROOT/words.txt\"; "
                             "while :; do sleep 1; done";
  // With -c the shell takes the word after the script as $0, so "orbis" is not recorded and "$@"
  // holds the last three. The final word would act as a command if a shell ever parsed the command
  // line; it must arrive as plain text.
  return {T("-c"), T(script), T("orbis"), T("-nosplash"), T("-LANG=English"), T(";rm -rf /")};
}

TEST(OcmmServerProgram, TheInstallationKeyMustHoldItsThreeValues) {
  MOcmmServerProgram program;
  EXPECT_EQ(Raised(program, {}), "MOcmmCommunication.ConnectToHardware:OrBisNotInstalled");
  // Version alone is not enough: without the path the program still counts as not installed.
  Install(nullptr, u"7.1", nullptr);
  EXPECT_EQ(Raised(program, {}), "MOcmmCommunication.ConnectToHardware:OrBisNotInstalled");
  // Adds the path to the Version already stored. Version is then deleted by hand, since passing
  // null here would leave it in place.
  Install(u"/bin/sh", nullptr, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0,
                          KEY_READ | KEY_WRITE, &key),
            ERROR_SUCCESS);
  RegDeleteValueW(key, u"Version");
  RegCloseKey(key);
  EXPECT_EQ(Raised(program, {}),
            "MOcmmCommunication.ConnectToHardware:OrBisVersionNumberMissing");
  // Puts Version back while the path from the earlier call remains, so only the build number is
  // missing.
  Install(nullptr, u"7.1", nullptr);
  EXPECT_EQ(Raised(program, {}), "MOcmmCommunication.ConnectToHardware:OrBisBuildNumberMissing");
  EXPECT_FALSE(program.IsRunning());
}

TEST(OcmmServerProgram, StartsTheInstalledProgramWithItsWordsAndStopsIt) {
  Install(u"/bin/sh", u"7.1", u"21332");
  MOcmmServerProgram program;
  ASSERT_EQ(Raised(program, Recording(false)), "");
  EXPECT_EQ(WaitForFile(Root() + "/words.txt"), "-nosplash\n-LANG=English\n;rm -rf /\n");
  EXPECT_EQ(testtext::Utf8(program.GetBuildNumber()), "21332");
  EXPECT_TRUE(program.IsRunning());
  // A second start while the first program is still running must raise nothing.
  ASSERT_EQ(Raised(program, Recording(false)), "") << "one program at a time";
  program.Stop();
  EXPECT_FALSE(program.IsRunning());
}

// The words the program is started with are logged, each one as it goes to the program.
TEST(OcmmServerProgram, TheProgramAndItsWordsAreLogged) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging",
                            0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // Written before the logger is created, so that the level is already in place when the logger
  // starts.
  const DWORD severity = MLogMessage;
  RegSetValueExW(key, u"Severity", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&severity),
                 sizeof(severity));
  RegCloseKey(key);
  auto logger = std::make_unique<MLogger>(nullptr, _T("QuorinOcmmDriver"), _T("API\\Logging"));
  MDiagnosticsAtl::SetLogger(logger.get());
  MOcmmServerProgram program;
  program.Start(T("/bin/sleep"), {T("30"), T("-LANG=English"), T("; rm -rf /")});
  program.Stop();
  // SetLogger was given a raw pointer, so it is cleared before the logger is destroyed. The log is
  // read only after the logger is gone.
  MDiagnosticsAtl::SetLogger(nullptr);
  logger.reset();
  std::ifstream in(Root() + "/ProgramData/Quorin/Logs/QuorinOcmmDriver.log");
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  // The brackets show where each word begins and ends, so "; rm -rf /" is seen to be a single
  // argument despite its spaces.
  EXPECT_NE(log.find("Starting /bin/sleep [30] [-LANG=English] [; rm -rf /]"), std::string::npos)
      << log;
}

TEST(OcmmServerProgram, AProgramThatIgnoresTheQuitRequestIsEnded) {
  MOcmmServerProgram program;
  program.Start(T("/bin/sh"), Recording(true));
  // The file proves that the trap is already set. Stopping earlier could end the shell at the
  // first request, and the timing below would fail.
  WaitForFile(Root() + "/words.txt");
  const auto start = std::chrono::steady_clock::now();
  program.Stop();
  // Stop has to give the program about five seconds before ending it by force; the bound sits 100
  // ms lower to leave room for timing differences.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  EXPECT_FALSE(program.IsRunning());
}

TEST(OcmmServerProgram, AProgramThatExitedIsNoticedAndStartedAgain) {
  MOcmmServerProgram program;
  program.Start(T("/bin/true"), {});
  EXPECT_TRUE(testwait::Eventually([&] { return !program.IsRunning(); }, std::chrono::seconds(20),
                                   std::chrono::milliseconds(5)));
  // Started on the same object with no Stop in between: noticing the exit must be enough to make
  // it ready again.
  program.Start(T("/bin/sleep"), {T("30")});
  EXPECT_TRUE(program.IsRunning());
  program.Stop();
  try {
    MOcmmServerProgram missing;
    // A path that does not exist must fail in Start itself, with an exception, and not later as a
    // program that merely is not running.
    missing.Start(T("/nonexistent/orbis"), {});
    FAIL() << "started";
  } catch (const MException& error) {
    EXPECT_EQ(testtext::Utf8(error.GetError(0)->GetName()),
              "MOcmmCommunication.StartOrBis:CreateProcess");
  }
}

}  // namespace
