// The dialog thread: a dialog runs on its own thread, gets positions and button events while
// open, ends by itself or when closed, and a second one waits until the first has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "localisers/QuorinArvoServer/cdlguithread.h"

namespace {

using namespace std::chrono_literals;

struct Counts {
  std::atomic<int> positions{0}, buttons{0}, destroyed{0};
  std::atomic<bool> running{false};
};

class FakeDialog : public IUIThreadDialog {
 public:
  explicit FakeDialog(Counts& counts) : m_counts(counts) {}
  ~FakeDialog() override { ++m_counts.destroyed; }
  void OnPosition(const stArvoPos&) override { ++m_counts.positions; }
  void OnButtonEvent(const ArvoButtonEvent&) override { ++m_counts.buttons; }
  void EndDialog() override { m_end.Set(); }
  void RunModal() override {
    m_counts.running = true;
    m_end.Wait(10000);  // bounded: a lost EndDialog fails the test
    m_counts.running = false;
  }

 private:
  Counts& m_counts;
  cEvent m_end;
};

bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

TEST(DlgUIThread, ForwardsWhileOpenAndClosesOnRequest) {
  cUnwindUIThread thread;
  Counts counts;
  EXPECT_FALSE(thread.IsOpen());
  thread.ForwardPosition(stArvoPos{});  // nothing open: dropped
  ASSERT_TRUE(thread.Open(std::make_unique<FakeDialog>(counts)));
  EXPECT_TRUE(thread.IsOpen());
  ASSERT_TRUE(WaitUntil([&] { return counts.running.load(); }));
  Counts other;
  EXPECT_FALSE(thread.Open(std::make_unique<FakeDialog>(other))) << "one dialog at a time";
  EXPECT_EQ(other.destroyed, 1);
  thread.ForwardPosition(stArvoPos{});
  thread.ForwardButtonEvent(ArvoButtonEvent{});
  EXPECT_EQ(counts.positions, 1);
  EXPECT_EQ(counts.buttons, 1);
  thread.Close();
  EXPECT_FALSE(thread.IsOpen());
  EXPECT_FALSE(counts.running);
  EXPECT_EQ(counts.destroyed, 1);
  ASSERT_TRUE(thread.Open(std::make_unique<FakeDialog>(other))) << "open again after closing";
  thread.Close();
}

// A dialog that ends at once.
class ShortDialog : public FakeDialog {
 public:
  using FakeDialog::FakeDialog;
  void RunModal() override {}
};

TEST(DlgUIThread, ADialogThatEndsByItselfIsDestroyed) {
  cDlgUIThread thread;
  Counts counts;
  ASSERT_TRUE(thread.Open(std::make_unique<ShortDialog>(counts)));
  ASSERT_TRUE(WaitUntil([&] { return !thread.IsOpen(); }));
  EXPECT_EQ(counts.destroyed, 1);
  thread.Close();
  EXPECT_EQ(counts.destroyed, 1);
}

}  // namespace
