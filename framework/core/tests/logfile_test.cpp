// The log file: its values on first start, its header and record layout, escaped fields, owner-only
// access and level selection.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "framework/core/mlogger.h"
#include "framework/core/mloggerfiler.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "platform/testing/textmatch.h"

namespace {

// Starts real loggers against registry values and checks what reaches the disk. The usual path is
// to write values with SetDword or SetString, start a logger with StartApiLogger, log through it,
// then compare the bytes of the file with the expected text. The registry and the folder tree
// under Root() are the shared state, and several tests count on finding neither values nor a log
// file when they begin. Values have to be in place before the logger is constructed, because
// construction itself reads them, fills in absent ones and opens the file.
constexpr char16_t kKey64[] = u"Software\\Wow6432Node\\Quorin\\API\\Logging";
// Read with the 32-bit view flag, this path is redirected to the Wow6432Node key that kKey64 names
// outright, so path and view flag must be used as a pair.
constexpr char16_t kKey32[] = u"Software\\Quorin\\API\\Logging";

using coretest::ReadBytes;
using coretest::Root;
using testtext::T;

std::string DefaultFolder() { return Root() + "/ProgramData/Quorin/Logs"; }
std::string DefaultLog() { return DefaultFolder() + "/QuorinApi.log"; }

// Because lstat does not follow links, even a dangling link counts as existing. A false result
// therefore means that no entry of that name was found.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The search moves on by one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Opens the key if it is already there. The caller owns the handle and must close it. A failure
// marks the test as failed but does not stop it, so the returned handle can then be null.
HKEY CreateKey(const char16_t* path = kKey64) {
  HKEY key = nullptr;
  EXPECT_EQ(platform::registry::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key,
                                                nullptr),
            ERROR_SUCCESS);
  return key;
}

void SetDword(const char16_t* name, DWORD value) {
  HKEY key = CreateKey();
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

// The registry counts a string in bytes and includes its terminator: u"logfile" has 7 units, so (7
// + 1) * 2 = 16 bytes are written.
void SetString(const char16_t* name, const std::u16string& value) {
  HKEY key = CreateKey();
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

// A missing value, or one that is not a DWORD, gives nullopt, which keeps "absent" apart from a
// stored 0. Tests depend on that difference to see whether a start created a value.
std::optional<DWORD> GetDword(const char16_t* name, const char16_t* path = kKey64,
                              DWORD view = RRF_SUBKEY_WOW6464KEY) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (platform::registry::RegGetValueW(HKEY_LOCAL_MACHINE, path, name, RRF_RT_REG_DWORD | view,
                                       nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::u16string> GetString(const char16_t* name) {
  char16_t buffer[1024] = {};
  // The size is passed in bytes, 2048 for the 1024 units, and a value that does not fit is
  // reported as absent.
  DWORD size = sizeof(buffer);
  if (platform::registry::RegGetValueW(HKEY_LOCAL_MACHINE, kKey64, name,
                                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer,
                                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::u16string(buffer);
}

// Construction is the start: registry defaults and the file header are written here, before any
// record. Returning a unique_ptr lets a test control when a run ends by letting the pointer go out
// of scope.
std::unique_ptr<MLogger> StartApiLogger() {
  return std::make_unique<MLogger>(nullptr, _T("QuorinApi"), _T("API\\Logging"));
}

// Action stays unset, so a test that wants text in that field must set it on the returned record.
MLogRecord Record(int level, const TCHAR* message) {
  MLogRecord record(level);
  record.SetFile(MString(_T("api.cpp")));
  record.SetLine(42);
  record.SetLocation(MString(_T("LogErrorEvent()")));
  record.SetMessage(MString(message));
  return record;
}

// A regular expression that checks the shape only: "02-01-2024 at 10:00:00" matches, but so would
// a date with month 99.
const char kTime[] = "[0-9]{2}-[0-9]{2}-[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}";

}  // namespace

TEST(LogFile, FirstStartCreatesTheValuesAndLogsErrorsOnly) {
  auto logger = StartApiLogger();
  EXPECT_EQ(GetDword(u"LogAllModules"), 1u);
  EXPECT_EQ(GetString(u"LoggingDevice"), u"LogFile");
  EXPECT_EQ(GetDword(u"Severity"), 0u);
  EXPECT_EQ(GetDword(u"ClearLogFileUponStart"), 1u);
  ASSERT_TRUE(GetString(u"LogOutputFolder").has_value());
  // The 32-bit modules' path reaches the same key.
  EXPECT_EQ(GetDword(u"Severity", kKey32, RRF_SUBKEY_WOW6432KEY), 0u);

  ASSERT_TRUE(logger->IsEnabled());
  // Severity 0 admits level 0 (Error) alone, and a warning is level 1. Log still returns true for
  // the skipped record: true means that nothing failed, not that something was written.
  EXPECT_TRUE(logger->Log(Record(MLogWarning, _T("a warning"))));
  EXPECT_TRUE(logger->Log(Record(MLogError, _T("an error"))));
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "a warning"), 0);
  EXPECT_EQ(Occurrences(text, "an error"), 1);
}

TEST(LogFile, FileHasBomHeaderAndRecordLayout) {
  auto logger = StartApiLogger();
  MLogRecord record = Record(MLogError, _T("Disk full"));
  record.SetAction(MString(_T("Free some space")));
  ASSERT_TRUE(logger->Log(record));

  const std::string text = ReadBytes(DefaultLog());
  // The pattern starts with the UTF-8 byte order mark. The Windows version line sits in an
  // optional group, so the test also passes where the logger writes no such line.
  const std::string header = std::string("\xEF\xBB\xBF\\*\\*\\* Module QuorinApi started on ") +
                             kTime +
                             "\r\n(\\*\\*\\* Windows version [0-9]+\\.[0-9]+ service pack "
                             "[0-9]+\\.[0-9]+\r\n)?"
                             "\\*\\*\\* Architecture [^,\r\n]+, [0-9]+ processors\r\n";
  // Short field names are followed by two tabs and longer ones by one, which lines the values up.
  // The fields must appear in exactly this order.
  const std::string body = std::string(kTime) +
                           "\r\n\t\\[Level\\]\t\t=\tError"
                           "\r\n\t\\[File\\]\t\t=\tapi\\.cpp"
                           "\r\n\t\\[Line\\]\t\t=\t42"
                           "\r\n\t\\[Location\\]\t=\tLogErrorEvent\\(\\)"
                           "\r\n\t\\[Message\\]\t=\tDisk full"
                           "\r\n\t\\[Action\\]\t=\tFree some space\r\n";
  EXPECT_TRUE(textmatch::Matches(text, header + body)) << text;
  // The program has no version resource: its version line is left out.
  EXPECT_EQ(Occurrences(text, "Module version"), 0);
}

// A field cannot forge a line or a field of the log: its control characters are escaped.
TEST(LogFile, ControlCharactersInFieldsAreEscaped) {
  auto logger = StartApiLogger();
  // The message imitates the start of another record: a line break, a time and a Level field.
  // Written raw, it would look like a second entry to anyone reading the log.
  MLogRecord record = Record(MLogError, _T("Disk full\n02-01-2024 at 10:00:00\n\t[Level]\t\t=\tFake"));
  record.SetLocation(MString(_T("A\rB\x01")));
  record.SetAction(MString(_T("Tab\tEnd\x7F")));
  ASSERT_TRUE(logger->Log(record));
  const std::string text = ReadBytes(DefaultLog());
  // The single hit is the record's own Level line; the imitated one has to stay inside the Message
  // line.
  EXPECT_EQ(Occurrences(text, "\r\n\t[Level]"), 1) << text;
  EXPECT_EQ(Occurrences(text, " at 10:00:00\r\n"), 0) << text;
  EXPECT_NE(text.find("\t[Message]\t=\tDisk full\\n02-01-2024 at 10:00:00\\n\\t[Level]\\t\\t=\\tFake\r\n"),
            std::string::npos)
      << text;
  // Carriage return, line feed and tab get their short escapes. Other control characters become \x
  // and two hex digits, such as \x01 here and \x7F below.
  EXPECT_NE(text.find("\t[Location]\t=\tA\\rB\\x01\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t[Action]\t=\tTab\\tEnd\\x7F\r\n"), std::string::npos) << text;
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  MLogRecord wide = Record(MLogError, _T("Next\u0085line\u2028too"));
  ASSERT_TRUE(logger->Log(wide));
  EXPECT_NE(ReadBytes(DefaultLog()).find("Next\\u0085line\\u2028too"), std::string::npos);
#endif
}

TEST(LogFile, FileIsPrivateToItsOwner) {
  auto logger = StartApiLogger();
  struct stat st {};
  // No record has been logged yet, so this also shows that the start alone creates the file.
  ASSERT_EQ(stat(DefaultLog().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogFile, LevelNames) {
  EXPECT_TRUE(MString(MLogRecord::LevelName(0)) == _T("Error"));
  EXPECT_TRUE(MString(MLogRecord::LevelName(1)) == _T("Warning"));
  EXPECT_TRUE(MString(MLogRecord::LevelName(2)) == _T("Message"));
  EXPECT_TRUE(MString(MLogRecord::LevelName(3)) == _T("Flow"));
  // Named levels run from 0 to 3. One past the end and a negative number both give "Unknown".
  EXPECT_TRUE(MString(MLogRecord::LevelName(4)) == _T("Unknown"));
  EXPECT_TRUE(MString(MLogRecord::LevelName(-1)) == _T("Unknown"));
}

TEST(LogFile, ModuleNotSelectedGetsItsValueAndLogsNothing) {
  // With LogAllModules at 0, the value named after the module decides whether it logs.
  SetDword(u"LogAllModules", 0);
  auto logger = StartApiLogger();
  // The absent module value is created as 0, so it can be found in the registry and switched on
  // there.
  EXPECT_EQ(GetDword(u"QuorinApi"), 0u);
  EXPECT_FALSE(logger->IsEnabled());
  EXPECT_EQ(logger->GetDevice(), nullptr);
  // Logging without a device counts as success, so callers need not test IsEnabled first.
  EXPECT_TRUE(logger->Log(Record(MLogError, _T("x"))));
  EXPECT_FALSE(Exists(DefaultLog()));
  // For an unselected module the start ends before the device settings, so not even their defaults
  // are written.
  EXPECT_FALSE(GetString(u"LoggingDevice").has_value());
}

TEST(LogFile, ModuleSelectedByItsOwnValue) {
  SetDword(u"LogAllModules", 0);
  SetDword(u"QuorinApi", 1);
  auto logger = StartApiLogger();
  EXPECT_TRUE(logger->IsEnabled());
  EXPECT_TRUE(logger->Log(Record(MLogError, _T("selected"))));
  EXPECT_EQ(Occurrences(ReadBytes(DefaultLog()), "selected"), 1);
}

TEST(LogFile, DeviceNameIsCaseSensitive) {
  // Differs from the accepted "LogFile" in case only. The unknown name leaves the logger without a
  // device instead of falling back to the file.
  SetString(u"LoggingDevice", u"logfile");
  auto logger = StartApiLogger();
  EXPECT_FALSE(logger->IsEnabled());
  EXPECT_EQ(logger->GetDevice(), nullptr);
  EXPECT_TRUE(logger->Log(Record(MLogError, _T("x"))));
  EXPECT_FALSE(Exists(DefaultLog()));
}

TEST(LogFile, EmptyModuleNameLeavesTheRegistryAlone) {
  // Without a name there is no module value to look up, and the start must not create the shared
  // values either.
  MLogger logger(nullptr, _T(""), _T("API\\Logging"));
  EXPECT_FALSE(logger.IsEnabled());
  EXPECT_FALSE(GetDword(u"LogAllModules").has_value());
  EXPECT_TRUE(logger.Log(Record(MLogError, _T("x"))));
}

TEST(LogFile, SeverityTwoSkipsFlowRecords) {
  SetDword(u"Severity", 2);
  auto logger = StartApiLogger();
  {
    // The inner block ends the scope before the file is read, so a record written on leaving would
    // already be there.
    MLoggerScope scope(logger.get(), _T("Connect()"), _T("api.cpp"), 7);
    EXPECT_TRUE(logger->Log(Record(MLogMessage, _T("a message"))));
    EXPECT_TRUE(logger->Log(Record(MLogWarning, _T("a warning"))));
  }
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "a message"), 1);
  EXPECT_EQ(Occurrences(text, "a warning"), 1);
  // Severity 2 admits levels 0 to 2 and Flow is level 3, so neither the entering nor the leaving
  // record may appear.
  EXPECT_EQ(Occurrences(text, "Flow"), 0);
}

TEST(LogFile, ScopeLogsEnteringAndLeaving) {
  SetDword(u"Severity", 3);
  auto logger = StartApiLogger();
  { MLoggerScope scope(logger.get(), _T("Connect()"), _T("api.cpp"), 7); }
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "\t[Level]\t\t=\tFlow\r\n\t[File]\t\t=\tapi.cpp\r\n\t[Line]\t\t=\t7\r\n"
                        "\t[Location]\t=\tConnect()\r\n\t[Message]\t=\tEntering Connect()\r\n"),
            1);
  // The leaving record carries line -1 instead of the 7 given to the scope, while its location is
  // the same as on entering.
  EXPECT_EQ(Occurrences(text, "\t[Line]\t\t=\t-1\r\n\t[Location]\t=\tConnect()\r\n"
                        "\t[Message]\t=\tLeaving Connect()\r\n"),
            1);
  // A scope without a logger must do nothing, both here and when it is destroyed at the end of the
  // test.
  MLoggerScope none(nullptr, _T("x"), _T("y"), 1);
}

TEST(LogFile, TextIsWrittenUnchanged) {
  auto logger = StartApiLogger();
  // The percent signs show that the message is never used as a format string; "%s" and "%d" would
  // otherwise consume arguments that do not exist.
  EXPECT_TRUE(logger->Log(MLogError, _T("a.cpp"), 1, _T("f()"), _T("100% %s %d done")));
  EXPECT_TRUE(logger->Log(Record(MLogError, T("caf\xC3\xA9").operator const TCHAR*())));
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "[Message]\t=\t100% %s %d done\r\n"), 1);
  EXPECT_EQ(Occurrences(text, "[Message]\t=\tcaf\xC3\xA9\r\n"), 1);
}

TEST(LogFile, WriteEndsTextWithOneNewline) {
  auto logger = StartApiLogger();
  MLoggingDevice* device = logger->GetDevice();
  ASSERT_NE(device, nullptr);
  // A trailing "\n" becomes the line's single "\r\n", and text without one gets it added. Two
  // writes therefore give two adjacent lines with no blank line between them.
  EXPECT_TRUE(device->Write(MString(_T("ends with newline\n"))));
  EXPECT_TRUE(device->Write(MString(_T("no newline"))));
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "ends with newline\r\nno newline\r\n"), 1);
  EXPECT_EQ(Occurrences(text, "\r\n\r\n"), 0);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(LogFile, EachStartEmptiesTheFile) {
  {
    // The block destroys the first logger, so the second start is a separate run that finds an
    // existing file.
    auto logger = StartApiLogger();
    logger->Log(Record(MLogError, _T("first run")));
  }
  auto logger = StartApiLogger();
  const std::string text = ReadBytes(DefaultLog());
  EXPECT_EQ(Occurrences(text, "first run"), 0);
  EXPECT_EQ(Occurrences(text, "*** Module QuorinApi started on"), 1);
  // rfind limited to position 0 is a prefix test: the emptied file begins with a new byte order
  // mark.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
}

TEST(LogFile, DatedFileIsAppendedTo) {
  // Turning clearing off also changes the name: the file gets a date prefix, and later starts on
  // the same day add to it.
  SetDword(u"ClearLogFileUponStart", 0);
  {
    auto logger = StartApiLogger();
    logger->Log(Record(MLogError, _T("first run")));
  }
  auto logger = StartApiLogger();
  logger->Log(Record(MLogError, _T("second run")));

  const auto* filer = dynamic_cast<const MLoggerFiler*>(logger->GetDevice());
  ASSERT_NE(filer, nullptr);
  const std::string path = platform::ToTString<char>(std::basic_string_view<TCHAR>(
      filer->GetFilePath(), static_cast<std::size_t>(filer->GetFilePath().GetLength())));
  // The logger's own path uses a backslash before the file name, as in "\20240102_QuorinApi.log",
  // although the file is read below through a path with slashes.
  EXPECT_TRUE(textmatch::Contains(path, "\\\\20[0-9]{6}_QuorinApi\\.log$")) << path;

  // The date is the local date of the start (read on both sides of a possible midnight).
  const std::time_t now = std::time(nullptr);
  // Room for "20240102_", which is 9 characters and the terminator.
  char date[16];
  std::strftime(date, sizeof(date), "%Y%m%d_", std::localtime(&now));
  const std::string dated = DefaultFolder() + "/" + date + "QuorinApi.log";
  const std::string text = ReadBytes(dated);
  if (text.empty()) GTEST_SKIP() << "the date changed during the test";
  EXPECT_EQ(Occurrences(text, "first run"), 1);
  EXPECT_EQ(Occurrences(text, "second run"), 1);
  // Both starts write a header, but the byte order mark belongs only at the very beginning, so the
  // second start must not repeat it.
  EXPECT_EQ(Occurrences(text, "*** Module QuorinApi started on"), 2);
  EXPECT_EQ(Occurrences(text, "\xEF\xBB\xBF"), 1);
  EXPECT_FALSE(Exists(DefaultLog()));
}

TEST(LogFile, ConfiguredFolderIsNotCreated) {
  const std::string folder = Root() + "/missing/logs";
  SetString(u"LogOutputFolder", platform::Utf8ToUtf16(folder));
  auto logger = StartApiLogger();
  // Here Log does report failure: a device is configured, but its file cannot be opened.
  EXPECT_FALSE(logger->Log(Record(MLogError, _T("lost"))));
  EXPECT_FALSE(Exists(Root() + "/missing"));
}

TEST(LogFile, ConfiguredFolderWithTrailingSeparator) {
  const std::string folder = Root() + "/mine";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The second pass reuses the folder and its file. The count below stays 1 because each start
  // empties the file first.
  for (const char* separator : {"\\", "/"}) {
    SetString(u"LogOutputFolder", platform::Utf8ToUtf16(folder + separator));
    // The file name follows the folder's own separator; none is added.
    const MLoggerFiler filer(nullptr, _T("QuorinApi"), _T("API\\Logging"));
    const std::basic_string_view<TCHAR> path(filer.GetFilePath());
    EXPECT_EQ(platform::ToTString<char>(path), folder + separator + "QuorinApi.log");
    auto logger = StartApiLogger();
    EXPECT_TRUE(logger->Log(Record(MLogError, _T("here"))));
    EXPECT_EQ(Occurrences(ReadBytes(folder + "/QuorinApi.log"), "here"), 1) << separator;
  }
}

TEST(LogFile, LinkAtTheLogPathIsNotFollowed) {
  const std::string folder = Root() + "/linked";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string target = Root() + "/target.txt";
  std::ofstream(target) << "precious";
  // The link is in place before the start. A start normally empties its file, so following the
  // link would wipe the target even before a record is logged.
  ASSERT_EQ(symlink(target.c_str(), (folder + "/QuorinApi.log").c_str()), 0);
  SetString(u"LogOutputFolder", platform::Utf8ToUtf16(folder));
  auto logger = StartApiLogger();
  EXPECT_FALSE(logger->Log(Record(MLogError, _T("redirected"))));
  EXPECT_EQ(ReadBytes(target), "precious");
}

TEST(LogFile, WithoutRightsToTheRegistryTheDefaultsApply) {
  // The variable is set only while the logger is constructed, so the checks below read the
  // registry with normal rights again.
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);
  auto logger = StartApiLogger();
  unsetenv("QUORIN_REGISTRY_NONADMIN");
  // Nothing could be stored, so the enabled state and severity 0 below come from the logger's
  // built-in defaults.
  EXPECT_FALSE(GetDword(u"LogAllModules").has_value());
  ASSERT_TRUE(logger->IsEnabled());
  EXPECT_EQ(logger->GetSeverity(), 0);
  EXPECT_TRUE(logger->Log(Record(MLogError, _T("still logged"))));
  EXPECT_EQ(Occurrences(ReadBytes(DefaultLog()), "still logged"), 1);
}
