// The flow log under concurrent appends, registrations, links and dumps; the dump writer's guard.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/crashdump.h"
#include "framework/core/flowlog.h"
#include "framework/core/klogger.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/returnswithin.h"
#include "platform/files/root.h"

namespace {

using coretest::DumpOf;

constexpr int kThreads = 4;
constexpr int kPerThread = 20000;
constexpr TCHAR kClass[] = _T("MConcurrent");

// The lines of text, without their line feeds; split without a stream, as a full ring dumps a
// quarter of a million lines.
std::vector<std::string_view> LinesOf(const std::string& text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(FlowLogThreads, ConcurrentAppendsEachGetTheirOwnSlot) {
  KLogger core;
  MKLoggerAdapter adapter(&core);
  adapter.RegisterClassName(FlowNameId(kClass), kClass);
  std::atomic<bool> done{false};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      adapter.RegisterThreadName(_T("Appender"));
      adapter.RegisterErrorName(77, t % 2 ? _T("Odd") : _T("Even"));  // one of them wins
      // All appenders start together, so that their appends overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) adapter.LogEvent(TimingPoint, t, i, kClass, kClass, &core);
    });
  }
  // Dumps run while the appends go on; every record they print is whole.
  std::thread reader([&] {
    while (!done.load()) {
      std::string text = DumpOf(core);
      std::vector<std::string_view> lines = LinesOf(text);
      for (std::size_t i = 2; i < lines.size(); i += 2) {  // after the two header lines
        ASSERT_EQ(lines[i].rfind("% Timing_point (", 0), 0u) << lines[i];
        ASSERT_LT(i + 1, lines.size());
        ASSERT_EQ(lines[i + 1].rfind("    ", 0), 0u) << lines[i + 1];
      }
    }
  });
  for (std::thread& thread : threads) thread.join();
  done = true;
  reader.join();

  std::map<int, int> next;  // per thread: the sequence number expected next
  std::string text = DumpOf(core);
  int records = 0;
  for (std::string_view view : LinesOf(text)) {
    std::string line(view);
    if (line.rfind("    ", 0) != 0) {
      if (records < 1 && line.rfind("%", 0) == 0) continue;
      EXPECT_NE(line.find("in_class MConcurrent at MConcurrent"), std::string::npos) << line;
      EXPECT_NE(line.find("(Appender)"), std::string::npos) << line;
      continue;
    }
    int event = 0, value1 = 0, value2 = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%*[^,], %d, %d, %d", &event, &value1, &value2), 3) << line;
    EXPECT_EQ(value2, next[value1]) << "thread " << value1;
    next[value1] = value2 + 1;
    ++records;
  }
  EXPECT_EQ(records, kThreads * kPerThread);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread);
}

// The dump writer's guard: a dump asked for while one is written (here from a signal handler
// that interrupts it) returns false with error 0 at once.
std::atomic<bool> g_inFirstDump{false};
std::atomic<int> g_secondResult{-1};
std::atomic<int> g_secondError{-1};
std::atomic<bool> g_handled{false};

void OnSignal(int) {
  if (g_inFirstDump.load()) {
    int error = -1;
    g_secondResult = WriteCrashDump(_T("C:\\Temp\\second.dmp"), nullptr, &error) ? 1 : 0;
    g_secondError = error;
  }
  g_handled = true;
}

// Two modules linking their loggers to each other at the same moment copy names both ways;
// neither waits for the other's lock while it holds its own.
TEST(FlowLogThreads, CoresCopyingNamesToEachOtherDoNotWaitForEachOther) {
  auto a = std::make_unique<KLogger>();
  auto b = std::make_unique<KLogger>();
  // Small tables, so that the rounds are short and the two copies overlap often.
  a->RegisterName(7, "a7");
  b->RegisterName(149, "b49");
  KLogger* first = a.get();
  KLogger* second = b.get();
  constexpr int kRounds = 50000;
  const bool returned = testbound::ReturnsWithin(testbound::kBound, [first, second] {
    std::thread other([first, second] {
      for (int i = 0; i < kRounds; ++i) second->CopyNamesTo(*first);
    });
    for (int i = 0; i < kRounds; ++i) first->CopyNamesTo(*second);
    other.join();
  });
  if (!returned) {
    a.release();  // the blocked threads still use both
    b.release();
    FAIL() << "the two copies waited for each other's table locks";
  }
  // Each core now names the other's ids.
  a->AppendRecord(kRootError, 149, 0, 0, 0, nullptr);
  b->AppendRecord(kRootError, 7, 0, 0, 0, nullptr);
  EXPECT_NE(a->FormatRecord(0, 0).find("Root_error b49 "), std::string::npos) << a->FormatRecord(0, 0);
  EXPECT_NE(b->FormatRecord(0, 0).find("Root_error a7 "), std::string::npos) << b->FormatRecord(0, 0);
}

TEST(FlowLogThreads, SecondDumpWhileOneIsWrittenReturnsAtOnce) {
  ASSERT_TRUE(platform::EnsurePrivateFolder(platform::RootFolder() + "/Temp"));
  KLogger* core = KLogger::GetInstance();
  for (ULONG i = 0; i < KLogger::kCapacity; ++i) core->AppendRecord(kTimingPoint, 1, 2, 3, 4, core);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);

  bool caughtInside = false;
  for (int attempt = 0; attempt < 3 && !caughtInside; ++attempt) {
    std::string name = "first" + std::to_string(attempt) + ".dmp";
    std::string path = platform::RootFolder() + "/Temp/" + name;
    MString dumpName = _T("C:\\Temp\\");
    for (char c : name) dumpName += static_cast<TCHAR>(c);
    g_handled = false;
    pthread_t self = pthread_self();
    std::thread poker([&] {
      for (int i = 0; i < 20000 && access(path.c_str(), F_OK) != 0; ++i) usleep(500);
      pthread_kill(self, SIGUSR1);
    });
    g_inFirstDump = true;
    int error = -1;
    bool first = WriteCrashDump(dumpName, nullptr, &error);
    g_inFirstDump = false;
    poker.join();
    while (!g_handled.load()) usleep(100);
    EXPECT_TRUE(first);
    EXPECT_EQ(error, 0);
    caughtInside = g_secondResult.load() != -1;
  }
  ASSERT_TRUE(caughtInside) << "the signal never arrived during a dump";
  EXPECT_EQ(g_secondResult.load(), 0);
  EXPECT_EQ(g_secondError.load(), 0);
  EXPECT_NE(access((platform::RootFolder() + "/Temp/second.dmp").c_str(), F_OK), 0);
  signal(SIGUSR1, SIG_DFL);
}

}  // namespace
