// Crash dumps and the last-resort error handler, with crashing child processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "framework/core/crashdump.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/klogger.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "platform/crash/minidump_reader.h"
#include "platform/files/root.h"
#include "platform/types/winerror.h"

namespace {

// Empty on purpose: it only lends the flow log a class name that the test can search for in the
// dump.
class MCrashingChild {};
FLOW_CLASS(MCrashingChild);

// Windows-style paths in these tests map below this folder without their drive:
// C:\Temp\dumps\CrashTest.dmp is checked as Temp/dumps/CrashTest.dmp under the root.
std::string TestRoot() { return platform::RootFolder(); }

// Uses lstat, so a symbolic link fails the check even when its target is a private regular file.
bool IsPrivateRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600;
}

// A dump without the stream gives an empty text, so the searches in it fail as ordinary
// expectations.
std::string FlowText(const platform::MiniDumpReader& dump) {
  auto stream = dump.Stream(kFlowLogStreamType);
  return stream ? std::string(stream->begin(), stream->end()) : std::string();
}

// Casts each unit to char, which is enough for the ASCII reports compared here.
std::string Narrow(const MString& text) {
  std::string narrow;
  for (int i = 0; i < text.GetLength(); ++i) narrow += static_cast<char>(text.GetAt(i));
  return narrow;
}

// Keeps the report the handler passes to itself instead of logging it.
class ReportKeepingHandler : public MFinalErrorHandler {
 public:
  using MFinalErrorHandler::MFinalErrorHandler;
  void OnSpontaneousError(const MException& exception) override {
    // Takes the last error of the chain; without one, the report stays as it was.
    const MError* error = exception.GetError(exception.GetCount() - 1);
    if (!error) return;
    report = Narrow(error->GetName());
    for (const auto& parameter : error->GetParameters()) {
      // Builds a single line such as "...:UnhandledExceptionNoDump errorCode=3", so a test can
      // compare name and parameters at once.
      report += " " + Narrow(parameter.first) + "=" + Narrow(parameter.second);
    }
  }
  std::string report;
};

// The exception filter receives nothing but the exception pointers, so it finds its handler and
// pipe through these globals. The child sets both before it installs the filter.
ReportKeepingHandler* g_handler = nullptr;
int g_reportPipe = -1;

// Runs in the crashing child: the handler writes the dump and keeps its report, which then goes to
// the parent through the pipe. Exit code 99 marks a failed write.
LONG HandleCrash(EXCEPTION_POINTERS* pointers) {
  g_handler->OnUnhandledException(pointers);
  const std::string& report = g_handler->report;
  if (write(g_reportPipe, report.data(), report.size()) < 0) _exit(99);
  // Lets the process end with the exception's code as its exit status, which the parent checks: of
  // 0xC0000005 only the low byte 0x05 arrives.
  return EXCEPTION_EXECUTE_HANDLER;
}

// The crash ends its process, so it happens in a forked child; the parent judges it by the exit
// status, the piped report and the dump file.
TEST(CrashDump, CrashingChildLeavesADumpWithItsFlowLog) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp/dumps"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    g_reportPipe = fds[1];
    static ReportKeepingHandler handler(_T("CrashTest"), _T("C:\\Temp\\dumps\\"));
    g_handler = &handler;
    // Leaves a recognisable record, 4711 and 42, that must turn up in the flow log inside the
    // dump.
    LogFlowEvent(TimingPoint, 4711, 42, kFlowClass_MCrashingChild, kFlowClass_MCrashingChild,
                 nullptr);
    SetUnhandledExceptionFilter(HandleCrash);
    // A page without access rights makes the write below fault for certain. Exit code 97 is
    // reached only if it does not.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(97);
  }
  // Without this the parent would hold a write end itself, and read would wait forever if the
  // child died before reporting.
  close(fds[1]);
  // Zero-filled and read one byte short, so the text is terminated for the comparison below.
  char buffer[512] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0x05);  // low byte of the access violation's code
  std::string path = TestRoot() + "/Temp/dumps/CrashTest.dmp";
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer), "MFinalErrorHandler.OnUnhandledException:UnhandledExceptionWithDump"
                                 " crashDumpFile=C:\\Temp\\dumps\\CrashTest.dmp");

  EXPECT_TRUE(IsPrivateRegularFile(path));
  platform::MiniDumpReader dump;
  ASSERT_TRUE(dump.Load(path));
  auto exception = dump.Exception();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->ExceptionRecord.ExceptionCode, EXCEPTION_ACCESS_VIOLATION);
  std::string flow = FlowText(dump);
  // A search backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(flow.rfind("%% Reference time: ", 0), 0u);
  EXPECT_NE(flow.find("% Timing_point (4711, 42) in_class MCrashingChild at MCrashingChild"),
            std::string::npos);
  // The handler's own scope is in the log, so the log was taken after the handler had been
  // entered.
  EXPECT_NE(flow.find("% Scope_push in_class MFinalErrorHandler at OnUnhandledException"),
            std::string::npos);
  // The separate log file is the fallback for a failed dump and must not appear beside a good one.
  EXPECT_EQ(access((TestRoot() + "/Temp/dumps/CrashTest_dump.log").c_str(), F_OK), -1);
}

TEST(CrashDump, BareNameGoesIntoTheLogFolder) {
  // Starts at -1 so that the 0 expected below proves that the call stored a value.
  int error = -1;
  ASSERT_TRUE(WriteCrashDump(_T("bare.dmp"), nullptr, &error));
  EXPECT_EQ(error, 0);
  std::string path = TestRoot() + "/ProgramData/Quorin/Logs/bare.dmp";
  EXPECT_TRUE(IsPrivateRegularFile(path));
  platform::MiniDumpReader dump;
  ASSERT_TRUE(dump.Load(path));
  // Null exception pointers still give a dump, only without exception information.
  EXPECT_FALSE(dump.Exception().has_value());
  EXPECT_EQ(FlowText(dump).rfind("%% Reference time: ", 0), 0u);
  // The flow-log stream is the dump text as it stands, without terminator.
  std::ostringstream now;
  MFlowLogger::GetInstance()->DumpFlowLog(now);
  // Compares just the start, the 19 characters of the prefix and 21 after it, because the two
  // texts are taken at different moments.
  EXPECT_EQ(FlowText(dump).substr(0, 40), now.str().substr(0, 40));
  EXPECT_NE(FlowText(dump).back(), '\0');
}

TEST(CrashDump, ALinkAtThePathIsReplacedNotFollowed) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp"));
  std::string target = TestRoot() + "/target.txt";
  { std::ofstream(target) << "untouched"; }
  std::string path = TestRoot() + "/Temp/linked.dmp";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  int error = -1;
  ASSERT_TRUE(WriteCrashDump(_T("C:\\Temp\\linked.dmp"), nullptr, &error));
  // This check does not follow links, so it passes only if the link itself gave way to a new file.
  // The target's text below shows that nothing was written through it.
  EXPECT_TRUE(IsPrivateRegularFile(path));
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "untouched");
}

TEST(CrashDump, MissingFolderGivesTheSystemError) {
  int error = 0;
  EXPECT_FALSE(WriteCrashDump(_T("C:\\Temp\\missing\\x.dmp"), nullptr, &error));
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  // The error pointer is optional: null must give the same false result.
  EXPECT_FALSE(WriteCrashDump(_T("C:\\Temp\\missing\\x.dmp"), nullptr, nullptr));
}

TEST(CrashDump, FailedDumpIsRetriedWithoutTheFlowLog) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp"));
  // The filled log, the ignored signal and the file-size limit all stay in the child and cannot
  // disturb later tests.
  pid_t child = fork();
  if (child == 0) {
    // Half a ring makes a flow-log text of over 8 MiB; the file may hold only 4 MiB
    // (were the text to fit, the dump would keep its flow log and the test fail).
    KLogger* core = KLogger::GetInstance();
    for (ULONG i = 0; i < KLogger::kCapacity / 2; ++i) core->AppendRecord(kTimingPoint, 1, 2, 3, 4, core);
    // Otherwise the signal would kill the child at the limit; ignored, the write fails with an
    // error that the dump code can react to.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4 << 20, 4 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    int error = -1;
    bool ok = WriteCrashDump(_T("C:\\Temp\\retried.dmp"), nullptr, &error);
    // The child reports through its exit status: 0 only if the dump succeeded and the error was
    // set to 0.
    _exit(ok && error == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  platform::MiniDumpReader dump;
  ASSERT_TRUE(dump.Load(TestRoot() + "/Temp/retried.dmp"));
  // The missing stream shows that the file comes from the second attempt; the thread list shows
  // that it is still a usable dump.
  EXPECT_FALSE(dump.Stream(kFlowLogStreamType).has_value());
  EXPECT_FALSE(dump.Threads().empty());
}

TEST(FinalErrorHandler, UnhandledExceptionReportsTheDump) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp/here"));
  ReportKeepingHandler handler(_T("Module"), _T("C:\\Temp\\here\\"));
  // No crash is needed: null pointers take the handler through the same reporting path within the
  // test process.
  handler.OnUnhandledException(nullptr);
  EXPECT_EQ(handler.report, "MFinalErrorHandler.OnUnhandledException:UnhandledExceptionWithDump"
                            " crashDumpFile=C:\\Temp\\here\\Module.dmp");
  EXPECT_TRUE(IsPrivateRegularFile(TestRoot() + "/Temp/here/Module.dmp"));
  // The guard is cleared at the end: a later exception is handled again.
  handler.report.clear();
  handler.OnUnhandledException(nullptr);
  EXPECT_NE(handler.report, "");
}

TEST(FinalErrorHandler, MissingFolderReportsNoDumpAndLeavesNoLog) {
  ReportKeepingHandler handler(_T("Module"), _T("C:\\Temp\\nowhere\\"));
  handler.OnUnhandledException(nullptr);
  // Code 3 is ERROR_PATH_NOT_FOUND. The handler must not create the missing folder either, as the
  // check below shows.
  EXPECT_EQ(handler.report,
            "MFinalErrorHandler.OnUnhandledException:UnhandledExceptionNoDump errorCode=3");
  EXPECT_EQ(access((TestRoot() + "/Temp/nowhere").c_str(), F_OK), -1);
}

TEST(FinalErrorHandler, FlowLogFileWhenTheDumpFails) {
  // A folder in the way of the dump file makes the dump fail but not the flow-log file.
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp/busy/Module.dmp"));
  ReportKeepingHandler handler(_T("Module"), _T("C:\\Temp\\busy\\"));
  handler.OnUnhandledException(nullptr);
  // Only the prefix is compared, so the test does not depend on which error code a folder in the
  // way produces.
  EXPECT_EQ(handler.report.rfind("MFinalErrorHandler.OnUnhandledException:UnhandledExceptionNoDump"
                                 " errorCode=", 0),
            0u);
  std::string log = TestRoot() + "/Temp/busy/Module_dump.log";
  EXPECT_TRUE(IsPrivateRegularFile(log));
  std::ifstream in(log);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("%% Reference time: ", 0), 0u);
}

TEST(FinalErrorHandler, ReportTextSeparatesMessageAndCodes) {
  MException chain(MError(_T("MThing"), _T("Run"), _T("Broke")));
  std::string text = Narrow(MFinalErrorHandler::ReportText(chain));
  size_t separator = text.find("\n\nError codes:\n");
  ASSERT_NE(separator, std::string::npos) << text;
  // A separator at position 0 would mean that the message before the codes is empty.
  EXPECT_GT(separator, 0u);
}

TEST(FinalErrorHandler, SpontaneousErrorIsLoggedAsAnErrorRecord) {
  // Declared before the handler that uses it, so it is destroyed after it.
  MLogger logger(nullptr, _T("FinalHandlerTest"), _T("FinalHandlerTest\\Logging"));
  ASSERT_TRUE(logger.IsEnabled());
  // The plain class is used here because ReportKeepingHandler overrides the very method under
  // test.
  MFinalErrorHandler handler(_T("FinalHandlerTest"), _T("C:\\Temp\\"));
  handler.SetLogger(&logger);
  handler.OnSpontaneousError(MException(MError(_T("MThing"), _T("Run"), _T("Broke"))));
  // Binary mode keeps the \r\n that the last expectation looks for.
  std::ifstream in(TestRoot() + "/ProgramData/Quorin/Logs/FinalHandlerTest.log", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[Level]\t\t=\tError"), std::string::npos) << text;
  EXPECT_NE(text.find("[File]\t\t=\t.\\MFinalErrorHandler"), std::string::npos);
  EXPECT_NE(text.find("[Location]\t=\tMFinalErrorHandler::OnSpontaneousError()"), std::string::npos);
  // The record's message keeps its separator; the log line shows its line feeds escaped, as
  // it does for every control character of a field.
  EXPECT_NE(text.find("\\n\\nError codes:\\nMThing.Run:Broke ()\r\n"), std::string::npos) << text;
}

TEST(CrashDumpHelpers, StrFindLastChar) {
  const TCHAR* text = _T("C:\\a\\b.dmp");
  // The backslashes stand at positions 2 and 4, so the later one must win.
  EXPECT_EQ(StrFindLastChar(text, _T('\\')), text + 4);
  EXPECT_EQ(StrFindLastChar(text, _T('C')), text);
  EXPECT_EQ(StrFindLastChar(text, _T('z')), nullptr);
  EXPECT_EQ(StrFindLastChar(_T(""), _T('a')), nullptr);
}

TEST(CrashDumpHelpers, MakeDirectoryIsPrivateAndToleratesAnExistingOne) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(TestRoot() + "/Temp"));
  EXPECT_EQ(MakeDirectory(_T("C:\\Temp\\made")), 0);
  struct stat st {};
  ASSERT_EQ(stat((TestRoot() + "/Temp/made").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing folder gives -1, as a plain result the caller can ignore.
  EXPECT_EQ(MakeDirectory(_T("C:\\Temp\\made")), -1);
}

}  // namespace
