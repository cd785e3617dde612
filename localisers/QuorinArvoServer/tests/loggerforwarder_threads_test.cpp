// The text logger's files (folder chains, templates, reopening the default log) and the
// position forwarder's delivery in order, with positions dropped while no receiver is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "localisers/QuorinArvoServer/casyncposforwarder.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"
#include "platform/chars/utf.h"

namespace {

using namespace std::chrono_literals;

// QUORIN_ROOT has to be set before the tests run, because a std::string cannot be built from the
// null pointer that getenv returns for an unset variable.
std::string Root() { return std::getenv("QUORIN_ROOT"); }

// A file that cannot be opened reads as an empty string, so a missing log and an empty one look
// the same here.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TextLogger, MakesTheFolderChainAndKeepsATemplateWithoutStamp) {
  cTextLogger& logger = cTextLogger::GetInstance();
  const std::string path = Root() + "/logs/a/b/plain.txt";
  // The second flag turns the time stamp on and the third ends each entry with a line feed, as the
  // texts expected below show. Id 0 belongs to the default log, so another log gets an id above 0.
  const int id = logger.Open(platform::Utf8ToUtf16(path).c_str(), false, false, true);
  ASSERT_GT(id, 0);
  logger.Write(id, _T("line %d"), 1);
  logger.WriteLine(id, _T("two"));
  logger.WriteLine(-1, _T("never"));
  logger.Close(id);
  EXPECT_EQ(Read(path), "line 1\ntwo\n");
  logger.WriteLine(id, _T("after close"));
  logger.Flush();
  EXPECT_EQ(Read(path), "line 1\ntwo\n");
}

TEST(TextLogger, ReopeningTheDefaultLogClosesThePreviousFile) {
  cTextLogger& logger = cTextLogger::GetInstance();
  const std::string first = Root() + "/default1.txt", second = Root() + "/default2.txt";
  ASSERT_EQ(logger.Open(platform::Utf8ToUtf16(first).c_str(), true, true, true), 0);
  logger.WriteLine(0, _T("first"));
  // There is no Close between the two Open calls. The first file can still be read in full below
  // because opening the default log again closes it.
  ASSERT_EQ(logger.Open(platform::Utf8ToUtf16(second).c_str(), true, false, false), 0);
  logger.WriteLine(0, _T("second"));
  logger.Flush();
  const std::string text = Read(first);
  EXPECT_NE(text.find(":\tfirst\n"), std::string::npos) << "time stamp, text, line end: " << text;
  EXPECT_EQ(Read(second), "second");
  logger.Close(0);
}

class LoggerReceiver : public IPosReceiver {
 public:
  void OnNewPos(const stArvoPos& position) override {
    std::lock_guard<std::mutex> lock(m_lock);
    counters.push_back(position.frameCounter);
  }
  std::vector<DWORD> Counters() {
    // The lock covers the copy, so the test can walk through the returned vector while OnNewPos
    // goes on appending.
    std::lock_guard<std::mutex> lock(m_lock);
    return counters;
  }

 private:
  std::mutex m_lock;
  std::vector<DWORD> counters;
};

stArvoPos Numbered(DWORD n) {
  stArvoPos p{};
  p.frameCounter = n;
  return p;
}

TEST(PosForwarder, DeliversInOrderAndDropsWithoutReceiver) {
  cAsyncPosForwarder forwarder;
  ASSERT_TRUE(forwarder.StartAndWait());
  forwarder.QueuePosition(Numbered(1));
  forwarder.QueuePosition(Numbered(2));
  std::this_thread::sleep_for(50ms);
  LoggerReceiver receiver;
  EXPECT_EQ(forwarder.SetReceiver(&receiver), nullptr);
  for (DWORD n = 3; n < 50; ++n) forwarder.QueuePosition(Numbered(n));
  // Position 2 may still be queued when the receiver comes: wait for the last, not for a count.
  auto last = [&] {
    const std::vector<DWORD> c = receiver.Counters();
    // 0 stands for nothing received yet. It can never equal 49, so the wait goes on, for at most
    // 500 * 10 ms = 5 s.
    return c.empty() ? DWORD{0} : c.back();
  };
  for (int i = 0; i < 500 && last() != 49u; ++i) std::this_thread::sleep_for(10ms);
  const std::vector<DWORD> got = receiver.Counters();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), 49u);
  // Whether delivery began with 2 or 3, each later number must be one higher, so a lost, doubled
  // or swapped position shows up.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], got[i - 1] + 1);
  EXPECT_GE(got.front(), 2u) << "position 1 was dropped without a receiver";
  // SetReceiver hands back the receiver it replaces. The receiver is declared after the forwarder
  // and so destroyed before it, which is why it is taken out first.
  EXPECT_EQ(forwarder.SetReceiver(nullptr), &receiver);
  forwarder.StopAndWait();
}

}  // namespace
