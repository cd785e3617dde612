// Posted messages handed from one thread to a window of another, against a bare deque and
// mutex hand-off of the same records; and a 60-control dialog made and destroyed.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ui/dialog.h"

namespace {

// Times a million records passing from a producer thread to the benchmark's thread, once through a
// window's message queue and once through a locked deque, and separately the life of a dialog. In
// both hand-offs a WM_QUIT record follows the work and ends the consumer's loop, after which the
// producer is joined. In the window case dispatching runs CountingProc, which adds up g_sum for
// the check at the end.
constexpr int kMessages = 1000000;
constexpr UINT kWork = WM_APP + 1;

// Needs no lock: the producer only posts, and the thread that resets and checks the sum also
// dispatches the messages.
long long g_sum = 0;

LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWork) {
    g_sum += static_cast<long long>(wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CountingWindow() {
  // The static runs the registration once, though the library may call a benchmark function
  // several times; a class name can be registered only once.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CountingProc;
    wc.lpszClassName = u"BenchCounting";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExW(0, u"BenchCounting", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void BM_PostedMessagesAcrossThreads(benchmark::State& state) {
  HWND window = CountingWindow();
  for (auto _ : state) {
    g_sum = 0;
    std::thread producer([window] {
      for (int k = 0; k < kMessages; ++k) PostMessageW(window, kWork, 1, 0);
      // PostQuitMessage would reach the producer's own queue, so the end marker is posted to the
      // window instead.
      PostMessageW(window, WM_QUIT, 0, 0);
    });
    MSG msg;
    // The peek takes waiting messages without blocking; GetMessageW waits when there are none.
    // WM_QUIT ends the loop by either route, since GetMessageW returns 0 for it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) || GetMessageW(&msg, nullptr, 0, 0)) {
      if (msg.message == WM_QUIT) break;
      DispatchMessageW(&msg);
    }
    producer.join();
    if (g_sum != kMessages) state.SkipWithError("messages lost");
  }
  DestroyWindow(window);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostedMessagesAcrossThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DequeMutexHandOff(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<MSG> queue;
    long long sum = 0;
    std::thread producer([&] {
      // The bound is inclusive to make room for one extra record, the WM_QUIT at k == kMessages.
      for (int k = 0; k <= kMessages; ++k) {
        std::lock_guard lock(mutex);
        queue.push_back(MSG{nullptr, k == kMessages ? WM_QUIT : kWork, 1, 0, 0, {0, 0}});
        ready.notify_one();
      }
    });
    for (;;) {
      std::unique_lock lock(mutex);
      // The predicate covers records pushed before the wait began as well as spurious wake-ups.
      ready.wait(lock, [&] { return !queue.empty(); });
      const MSG msg = queue.front();
      queue.pop_front();
      lock.unlock();
      if (msg.message == WM_QUIT) break;
      sum += static_cast<long long>(msg.wParam);
    }
    producer.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DequeMutexHandOff)->Unit(benchmark::kMillisecond)->UseRealTime();

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void BM_SixtyControlDialog(benchmark::State& state) {
  for (auto _ : state) {
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), nullptr, &QuietProc, 0);
    if (!dialog) {
      state.SkipWithError(platform::ui::GetLastDialogError().c_str());
      break;
    }
    DestroyWindow(dialog);
  }
}
BENCHMARK(BM_SixtyControlDialog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
