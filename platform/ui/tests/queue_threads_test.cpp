// Purpose: messages posted and sent between threads arrive once, in order, and sends block
// only until the target serves them; a send to a gone thread fails at once; timers and send
// time-outs run on the platform clock; the watch on sends names a target that pumps nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/clock.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"
#include "platform/ui/controls.h"
#include "platform/ui/send_watchdog.h"
#include "platform/ui/window.h"

namespace {

constexpr UINT kAdd = WM_USER + 1;      // returns wParam + lParam
constexpr UINT kCallBack = WM_USER + 2;  // sends kAdd to the window in wParam
constexpr UINT kRecord = WM_USER + 3;    // records wParam

std::mutex g_mutex;
std::vector<WPARAM> g_records;

LRESULT QueueProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kAdd: return static_cast<LRESULT>(wParam) + lParam;
    case kCallBack: return SendMessageW(reinterpret_cast<HWND>(wParam), kAdd, 40, 2);
    case kRecord: {
      std::lock_guard lock(g_mutex);
      g_records.push_back(wParam);
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

HWND MakeWindow() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &QueueProc;
    wc.lpszClassName = u"QueueTest";
    RegisterClassExW(&wc);
  });
  return CreateWindowExW(0, u"QueueTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// A thread that owns a window and pumps until WM_QUIT; `gate` holds it before it pumps.
class PumpThread {
 public:
  explicit PumpThread(std::shared_future<void> gate = {}) {
    std::promise<HWND> made;
    auto window = made.get_future();
    thread_ = std::thread([this, &made, gate] {
      HWND w = MakeWindow();
      threadId_ = GetCurrentThreadId();
      made.set_value(w);
      if (gate.valid()) gate.wait();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    hwnd_ = window.get();
  }
  ~PumpThread() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  std::atomic<DWORD> threadId_{0};
};

// The manual clock for the life of a test.
struct ManualClock {
  ManualClock() { platform::SetManualClock(true); }
  ~ManualClock() { platform::SetManualClock(false); }
};

}  // namespace

TEST(MessageQueue, SendAcrossThreadsReturnsTheTargetsResult) {
  PumpThread target;
  ASSERT_NE(target.hwnd(), nullptr);
  EXPECT_EQ(SendMessageW(target.hwnd(), kAdd, 40, 2), 42);
  // The target sends back to the sender while the sender waits: the sender serves it.
  HWND own = MakeWindow();
  EXPECT_EQ(SendMessageW(target.hwnd(), kCallBack, reinterpret_cast<WPARAM>(own), 0), 42);
}

TEST(MessageQueue, PostedMessagesArriveOnceAndInOrderFromManyThreads) {
  g_records.clear();
  PumpThread target;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&target, t] {
      for (WPARAM k = 0; k < 100; ++k) PostMessageW(target.hwnd(), kRecord, static_cast<WPARAM>(t) * 1000 + k, 0);
    });
  }
  for (auto& p : posters) p.join();
  // Sent messages overtake posted ones, so each send lets the pump go round once more: wait
  // for the 400th with a bound.
  std::vector<WPARAM> records;
  for (int i = 0; i < 100000 && records.size() < 400; ++i) {
    SendMessageW(target.hwnd(), kAdd, 0, 0);
    std::lock_guard lock(g_mutex);
    records = g_records;
  }
  ASSERT_EQ(records.size(), 400u);
  std::vector<WPARAM> last(4, 0);
  for (WPARAM r : records) {
    const WPARAM t = r / 1000, k = r % 1000;
    EXPECT_EQ(k, last[t]) << "thread " << t;
    last[t] = k + 1;
  }
}

TEST(MessageQueue, ASendToAThreadThatHasEndedFailsAtOnce) {
  HWND orphan = nullptr;
  std::thread([&orphan] { orphan = MakeWindow(); }).join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));  // a thread's windows end with it
  SetLastError(0);
  EXPECT_EQ(SendMessageW(orphan, kAdd, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(orphan, kAdd, 1, 1));
}

TEST(MessageQueue, QuitToAThreadWithoutWindows) {
  std::promise<DWORD> ready;
  auto id = ready.get_future();
  std::thread worker([&ready] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    ready.set_value(GetCurrentThreadId());
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 7u);
  });
  EXPECT_TRUE(PostThreadMessageW(id.get(), WM_QUIT, 7, 0));
  worker.join();
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_QUIT, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST(MessageQueue, QuitStaysForAnOuterLoopAndFiltersSelect) {
  HWND w = MakeWindow();
  PostMessageW(w, kRecord, 1, 0);
  PostMessageW(w, kAdd, 2, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, kAdd, kAdd, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kRecord);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);  // still there
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, RegisteredMessagesAreOnePerNameAndProcess) {
  const UINT a = RegisterWindowMessageA("Quorin.Probe.Changed");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  std::vector<std::thread> threads;
  std::vector<UINT> ids(8);
  for (std::size_t t = 0; t < ids.size(); ++t) {
    threads.emplace_back([&ids, t] { ids[t] = RegisterWindowMessageW(u"quorin.probe.CHANGED"); });
  }
  for (auto& t : threads) t.join();
  for (UINT id : ids) EXPECT_EQ(id, a);
  EXPECT_NE(RegisterWindowMessageA("Quorin.Probe.Other"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST(MessageQueue, TimersRunOnTheManualClock) {
  ManualClock manual;
  HWND w = MakeWindow();
  EXPECT_EQ(SetTimer(w, 1234, 500, nullptr), 1234u);
  EXPECT_EQ(SetTimer(w, 2345, 100, nullptr), 2345u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  platform::AdvanceManualClock(99);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  platform::AdvanceManualClock(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 2345u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // one at a time, due again in 100
  platform::AdvanceManualClock(400);
  std::vector<WPARAM> fired;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) fired.push_back(msg.wParam);
  EXPECT_EQ(fired, (std::vector<WPARAM>{1234, 2345}));  // missed periods make one message
  EXPECT_TRUE(KillTimer(w, 2345));
  EXPECT_FALSE(KillTimer(w, 2345));
  // A pump waiting in GetMessage wakes when the clock is advanced from another thread.
  std::thread advancer([] { platform::AdvanceManualClock(500); });
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1234u);
  advancer.join();
}

// A send's time-out is a span of the platform clock: on the manual clock a minute passes when
// the clock is advanced by a minute, not in a minute of real time.
TEST(MessageQueue, ASendTimesOutOnThePlatformClock) {
  std::promise<void> release;
  PumpThread target(release.get_future().share());  // holds the target before it pumps
  ManualClock manual;
  std::atomic<bool> done{false};
  LRESULT sent = 1;
  DWORD error = 0;
  std::thread sender([&] {
    DWORD_PTR result = 0;
    sent = SendMessageTimeoutW(target.hwnd(), kAdd, 1, 2, SMTO_NORMAL, 60000, &result);
    error = GetLastError();
    done = true;
  });
  // The sender may not wait yet when the clock moves: move it a minute until the send gives up.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < limit) {
    platform::AdvanceManualClock(60000);
    std::this_thread::yield();
  }
  EXPECT_TRUE(done) << "the send did not give up when the clock had moved past its time-out";
  sender.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  release.set_value();
}

TEST(MessageQueue, DestroyingAWindowDropsItsTimersAndMessages) {
  ManualClock manual;
  HWND w = MakeWindow();
  HWND other = MakeWindow();
  SetTimer(w, 1, 10, nullptr);
  PostMessageW(w, kRecord, 1, 0);
  PostMessageW(other, kRecord, 2, 0);
  DestroyWindow(w);
  platform::AdvanceManualClock(50);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

namespace {

std::promise<void>* g_release = nullptr;
std::string g_report;

void Report(const char* text) {
  g_report = text;
  g_release->set_value();
}

}  // namespace

TEST(MessageQueue, TheWatchNamesATargetThatPumpsNothing) {
  std::promise<void> release;
  g_release = &release;
  PumpThread target(release.get_future().share());
  platform::ui::SetSendWatchdog(50, &Report);
  // The target waits on the gate, not in a pump: the watch reports it, the report opens the
  // gate, and the send then completes.
  EXPECT_EQ(SendMessageW(target.hwnd(), kAdd, 1, 2), 3);
  EXPECT_NE(g_report.find("pumps no messages"), std::string::npos) << g_report;
  EXPECT_NE(g_report.find("0x0401"), std::string::npos) << g_report;
  platform::ui::SetSendWatchdog(0, nullptr);
}

TEST(MessageQueue, WindowFromPointOnAnotherThreadPassesOverGroupBoxesAndStatics) {
  // The windows of a dialog-like tree on a thread of their own, asked from this one (as the
  // display's thread asks for every click): the group box and the label on top of the button
  // answer HTTRANSPARENT on their thread, so the point reaches the button and the window.
  std::promise<std::vector<HWND>> made;
  auto windows = made.get_future();
  DWORD threadId = 0;
  std::thread owner([&] {
    threadId = GetCurrentThreadId();
    HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE | SS_NOTIFY, 100, 100, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    HWND group = CreateWindowExW(0, u"Button", u"Folder", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 200,
                                 100, top, nullptr, nullptr, nullptr);
    HWND label = CreateWindowExW(0, u"Static", u"Path:", WS_CHILD | WS_VISIBLE, 20, 30, 60, 20, top,
                                 nullptr, nullptr, nullptr);
    HWND button = CreateWindowExW(0, u"Button", u"Browse...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 30,
                                  80, 24, top, nullptr, nullptr, nullptr);
    made.set_value({top, group, label, button});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(top);
  });
  const std::vector<HWND> w = windows.get();
  ASSERT_EQ(GetWindow(w[0], GW_CHILD), w[1]) << "the group box lies on top, as in a dialog";
  EXPECT_EQ(WindowFromPoint(POINT{100 + 25, 100 + 35}), w[3]) << "under the group box and the label";
  EXPECT_EQ(WindowFromPoint(POINT{100 + 150, 100 + 80}), w[0]) << "inside the group box only";
  EXPECT_EQ(WindowFromPoint(POINT{100 + 250, 100 + 150}), w[0]);
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  owner.join();
}
