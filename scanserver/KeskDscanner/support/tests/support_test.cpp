// The process stopwatch's runs and report, and the copy of a crash dump's flow-log stream.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/crashdump.h"
#include "scanserver/KeskDscanner/support/dumpstream.h"
#include "scanserver/KeskDscanner/support/mprocesstimer.h"

namespace {

std::string Root() { return std::getenv("QUORIN_ROOT"); }

// Reads the bytes untranslated. A file that cannot be opened yields an empty string, so a
// non-empty result also proves that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a run there is no elapsed time to relate CPU time to, and an activity of -1 marks that
// case. The report prints it as -1.000 rather than hiding it.
TEST(ProcessTimer, NeverRun) {
  const MProcessTimer timer;
  EXPECT_EQ(timer.GetActivity(), -1.0);
  EXPECT_EQ(timer.GetElapsedTime(), 0.0);
  EXPECT_STREQ(static_cast<const TCHAR*>(timer.Format(_T("Dump"), 2)),
               "  Dump:\t0.000 Elaps\t0.000 CPU\t0.000 Idle\t-1.000 % Activity\n");
}

TEST(ProcessTimer, RunsAddUpAndASecondStartChangesNothing) {
  MProcessTimer timer;
  timer.Start();
  // The volatile sum keeps the compiler from dropping the loop, which has to burn enough CPU time
  // for the check below to see more than 0.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;
  timer.Start();
  EXPECT_GT(timer.GetCpuTime(), 0.0);
  timer.Stop();
  const double first = timer.GetElapsedTime();
  EXPECT_GE(first, 0.0);
  EXPECT_GT(timer.GetCpuTime(), 0.0);
  EXPECT_GE(timer.GetActivity(), 0.0);
  // A Stop on a stopped timer must add nothing, hence the exact comparison with the first reading.
  timer.Stop();
  EXPECT_EQ(timer.GetElapsedTime(), first);
  EXPECT_NEAR(timer.GetIdleTime(), timer.GetElapsedTime() - timer.GetCpuTime(), 1e-9);
  timer.Restart();
  EXPECT_EQ(timer.GetCpuTime(), 0.0);
  EXPECT_EQ(timer.GetActivity(), -1.0);
}

TEST(DumpStream, FlowLogOfACrashDump) {
  const std::string dump = Root() + "/crash.dmp";
  int error = -1;
  ASSERT_TRUE(WriteCrashDump(dump.c_str(), nullptr, &error)) << error;
  const std::string out = Root() + "/flow.txt";
  // Starts at 99 so that a size of 0 can only have been written by the call.
  ULONG size = 99;
  const bool found = ExtractDumpStream(dump.c_str(), kFlowLogStreamType, out.c_str(), &size);
  // An empty flow log gives an empty stream, which is refused with its size 0.
  EXPECT_EQ(found, size != 0);
  if (found) {
    EXPECT_FALSE(ReadFile(out).empty());
  }
  ULONG missing = 99;
  EXPECT_FALSE(ExtractDumpStream(dump.c_str(), 0x12345, out.c_str(), &missing));
  EXPECT_EQ(missing, 0u);
}

TEST(DumpStream, RefusedInputs) {
  ULONG size = 99;
  EXPECT_FALSE(ExtractDumpStream((Root() + "/none.dmp").c_str(), kFlowLogStreamType, (Root() + "/o").c_str(), &size));
  EXPECT_EQ(size, 0u);
  const std::string notDump = Root() + "/not.dmp";
  // The text begins with the minidump signature MDMP, so looking at the first four bytes is not
  // enough to refuse it. The temporary stream closes at the end of this statement, so the bytes
  // are on disk before the extraction opens the file.
  std::ofstream(notDump) << "MDMP but not really";
  EXPECT_FALSE(ExtractDumpStream(notDump.c_str(), kFlowLogStreamType, (Root() + "/o").c_str(), &size));
}

TEST(Locale, CtypeIsUtf8) {
  const char* name = SetCtypeToAnsiCodePage();
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name).find("UTF-8"), std::string::npos);
  // The locale is shared by the whole process, so it goes back to the startup value for the tests
  // that follow.
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
