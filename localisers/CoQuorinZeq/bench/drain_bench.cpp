// Poses drained by the procedure page per second with its progress view repainting after
// each, and with the poses of a burst (256, a quarter second of the arm's poses that arrive
// while the thread is busy) invalidating the view and one paint of the merged invalid part after
// them, beside the pose queue alone (a locked list that takes and gives back the same poses).
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "localisers/CoQuorinZeq/ccalibrationprocedurepage.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "platform/time/clock.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

std::vector<ZeqPosition> Poses() {
  std::vector<ZeqPosition> poses;
  for (const MTransform3D& t : zeq_test::PivotPoses({0.0, 0.0, 100.0}, {200.0, 0.0, 0.0}, 256)) {
    ZeqPosition pose;
    pose.transform = t;  // no button: every pose is processed, none captured
    poses.push_back(pose);
  }
  return poses;
}

// The page shown with its procedure started, on a host window.
struct ShownPage {
  ShownPage() : page(settings, probe, result, nullptr, false) {
    platform::SetManualClock(true);
    platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
    settings.StaticCapture = true;
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 600, nullptr, nullptr, nullptr,
                           nullptr);
    parent.Attach(host);
    page.Create(IDD_PROCEDURE, &parent);
    page.ShowWindow(SW_SHOW);
    page.Start();
    platform::ui::testing::Pump();
  }
  ~ShownPage() {
    page.Stop();
    page.DestroyWindow();
    parent.Detach();
    DestroyWindow(host);
    platform::SetManualClock(false);
  }
  HWND host = nullptr;
  CWnd parent;
  stZeqSettings settings;
  ZeqProbe probe;
  ZeqFitResult result;
  CCalibrationProcedurePage page;
};

void BM_DrainBurstWithRepaint(benchmark::State& state) {
  ShownPage shown;
  const std::vector<ZeqPosition> poses = Poses();
  for (auto _ : state) {
    for (const ZeqPosition& pose : poses) shown.page.QueuePosition(pose);
    platform::ui::testing::Pump();  // drains the burst, then paints the view once
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(poses.size()));
}

void BM_DrainWithRepaint(benchmark::State& state) {
  platform::SetManualClock(true);
  platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
  HWND host = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 600, nullptr, nullptr, nullptr,
                              nullptr);
  CWnd parent;
  parent.Attach(host);
  stZeqSettings settings;
  settings.StaticCapture = true;
  ZeqProbe probe;
  ZeqFitResult result;
  CCalibrationProcedurePage page(settings, probe, result, nullptr, false);
  page.Create(IDD_PROCEDURE, &parent);
  page.ShowWindow(SW_SHOW);
  page.Start();
  const std::vector<ZeqPosition> poses = Poses();
  size_t i = 0;
  for (auto _ : state) {
    page.QueuePosition(poses[i++ % poses.size()]);
    platform::ui::testing::Pump();  // drains the pose and repaints the view
    UpdateWindow(page.View()->m_hWnd);
  }
  state.SetItemsProcessed(state.iterations());
  page.Stop();
  page.DestroyWindow();
  parent.Detach();
  DestroyWindow(host);
  platform::SetManualClock(false);
}

void BM_QueueAlone(benchmark::State& state) {
  std::mutex lock;
  std::deque<ZeqPosition> queue;
  const std::vector<ZeqPosition> poses = Poses();
  size_t i = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> hold(lock);
      queue.push_back(poses[i++ % poses.size()]);
    }
    std::lock_guard<std::mutex> hold(lock);
    benchmark::DoNotOptimize(queue.front());
    queue.pop_front();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrainWithRepaint);
BENCHMARK(BM_DrainBurstWithRepaint);
BENCHMARK(BM_QueueAlone);

}  // namespace

BENCHMARK_MAIN();
