// The 2D scan preview's full redraw on the scene's frames: a new cycle of the scene's scanner
// (its laser line on the sphere along the path) handed over and the control drawn through its
// view object (layout, render under the lock, copy out), beside a bare loop that fills a buffer
// of the same size, writes the same 3 x 3 dots and copies it out. Also with 100,000 points:
// the lines of 100 frames along the path at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/safearray.h"
#include "platform/resources/module.h"
#include "platform/time/clock.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/olectl/olectl.h"

namespace {

// Times the preview control against a bare pixel loop on the same points, once with a single scan
// line per iteration and once with 100,000 points. Preview owns the control and an off-screen
// bitmap for it to draw into; BareLoop does the least work that gives a comparable picture. The
// input is prepared before each timed loop, so building the scene is not measured. Both sides
// count points as items, which makes their rates directly comparable.
constexpr int kSide = 600;
constexpr int kFrames = 100;

// The control, created from its library as a container creates it, drawn without a window.
struct Preview {
  Preview() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // From here on time moves only when Draw advances it, so the control's paint throttle does not
    // depend on how fast the machine runs.
    platform::SetManualClock(true);
    HMODULE library = LoadLibraryA(QUORIN_SCANPREVIEW_LIBRARY);
    using Export = HRESULT (*)();
    // The cast goes through a plain void function pointer, the usual way to avoid a compiler
    // warning about unlike function types. A missing export leaves reg null and counts as E_FAIL.
    auto reg = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    const HRESULT registered = reg ? reg() : E_FAIL;
    const HRESULT created = CoCreateInstance(CLSID_CoM2DScanPreview, nullptr, CLSCTX_INPROC_SERVER,
                                             IID__D2DScanPreview, reinterpret_cast<void**>(&control.p));
    // The members are used without further checks, so a failure ends the process here with both
    // results printed.
    if (FAILED(registered) || FAILED(created)) {
      std::fprintf(stderr, "the preview cannot be made: registration %08X, creation %08X\n",
                   static_cast<unsigned>(registered), static_cast<unsigned>(created));
      std::abort();
    }
    view = CComQIPtr<IViewObject>(control.p);
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    // The bitmap the DC came with is kept, because the destructor must select it back before
    // deleting this one: a bitmap still selected into a DC cannot be deleted.
    old = SelectObject(dc, bitmap);
    control->put_DisplayQualityBar(VARIANT_FALSE);
  }
  ~Preview() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    view.Release();
    control.Release();
  }
  void Draw() {
    // Without this step no time would pass between two draws and the throttle could hold back the
    // second.
    platform::AdvanceManualClock(40);  // past the paint throttle
    const RECTL bounds{0, 0, kSide, kSide};
    view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
  }
  CComPtr<_D2DScanPreview> control;
  CComPtr<IViewObject> view;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

std::vector<controls_test::SphereScan> SceneFrames() {
  std::vector<controls_test::SphereScan> frames;
  const double middle = controls_test::MiddleOfThePath();
  // The factor runs from 0.5 at i = 0 through 1.0 at i = 50 to 1.49 at i = 99, so the frames lie
  // on both sides of the path's middle. The cast to double matters: integer division would give 0
  // for every i.
  for (int i = 0; i < kFrames; ++i) frames.push_back(controls_test::ScanOfTheSphere(middle * (0.5 + i / double(kFrames))));
  return frames;
}

// The bare loop: the same buffer filled, the same dots written, the buffer copied out.
void BareLoop(const std::vector<ScanPoint2D>& points, const FieldOfView& fov, std::vector<std::uint32_t>& buffer,
              std::vector<std::uint32_t>& screen) {
  std::fill(buffer.begin(), buffer.end(), 0xFF202020u);
  // The smaller scale lets the whole field of view fit with its proportions kept and at least 8
  // pixels free at each edge. A field 292 wide and 146 high gives min(584 / 292, 584 / 146) = 2.
  const double scale = std::min((kSide - 16) / fov.width, (kSide - 16) / fov.height);
  for (const ScanPoint2D& p : points) {
    const int x = static_cast<int>((p.position[0] - fov.center[0]) * scale + kSide / 2);
    // The offset is subtracted so that a larger y lands in a smaller row number, further up.
    const int y = static_cast<int>(kSide / 2 - (p.position[1] - fov.center[1]) * scale);
    // A dot reaches one pixel beyond its centre on each side, so only centres from 1 to 598 are
    // drawn; others would write outside the row or the buffer.
    if (x < 1 || y < 1 || x >= kSide - 1 || y >= kSide - 1) continue;
    // Intensity 0 gives q = 0 and the colour 0xFF00F0FF; intensity 1 gives q = 255, 255 / 16 + 240
    // = 255 and the colour 0xFFFFFFFF.
    const int q = static_cast<int>(p.intensity * 255.0);
    const std::uint32_t color = 0xFF0000FFu | (static_cast<std::uint32_t>(std::max(0, q)) << 16) |
                                (static_cast<std::uint32_t>(q / 16 + 240) << 8);
    for (int dy = -1; dy <= 1; ++dy) {
      std::uint32_t* row = buffer.data() + static_cast<std::size_t>(y + dy) * kSide + x - 1;
      row[0] = row[1] = row[2] = color;
    }
  }
  std::memcpy(screen.data(), buffer.data(), buffer.size() * 4);
  // Nothing reads the copied pixels, so these two calls keep the optimiser from dropping the work
  // being timed.
  benchmark::DoNotOptimize(screen.data());
  benchmark::ClobberMemory();
}

std::vector<ScanPoint2D> PointsOf(ICycleScanning* cycle) {
  std::vector<ScanPoint2D> points(4096);
  ULONG length = 0, required = 0;
  cycle->GetScannerPoints(static_cast<ULONG>(points.size()), &length, points.data(), &required);
  // The vector starts with room for 4096 points and is cut to the number reported, so its size
  // counts real points.
  points.resize(length);
  return points;
}

void BM_PreviewSceneCycle(benchmark::State& state) {
  Preview preview;
  const auto frames = SceneFrames();
  std::vector<CComPtr<ICycleScanning>> cycles;
  for (const auto& f : frames) cycles.push_back(controls_test::MakeScanningCycle(f));
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    ICycleScanning* cycle = cycles[i++ % cycles.size()];
    preview.control->SetCycle(cycle);
    preview.Draw();
    // i has already moved on, so i - 1 names the frame just drawn; cycles and frames share the
    // same order.
    points += frames[(i - 1) % frames.size()].spec.points.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(points));
}
BENCHMARK(BM_PreviewSceneCycle)->Unit(benchmark::kMicrosecond);

void BM_BareLoopSceneCycle(benchmark::State& state) {
  const auto frames = SceneFrames();
  std::vector<std::vector<ScanPoint2D>> lines;
  std::vector<FieldOfView> fovs;
  for (const auto& f : frames) {
    CComPtr<ICycleScanning> cycle = controls_test::MakeScanningCycle(f);
    lines.push_back(PointsOf(cycle));
    FieldOfView fov{};
    cycle->GetFieldOfView(&fov);
    fovs.push_back(fov);
  }
  std::vector<std::uint32_t> buffer(kSide * kSide), screen(kSide * kSide);
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % lines.size();
    BareLoop(lines[k], fovs[k], buffer, screen);
    points += lines[k].size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(points));
}
BENCHMARK(BM_BareLoopSceneCycle)->Unit(benchmark::kMicrosecond);

// All the frames' lines at once, and their field of view.
std::vector<ScanPoint2D> AllLines(FieldOfView* fov) {
  std::vector<ScanPoint2D> all;
  for (const auto& f : SceneFrames()) {
    CComPtr<ICycleScanning> cycle = controls_test::MakeScanningCycle(f);
    const auto line = PointsOf(cycle);
    all.insert(all.end(), line.begin(), line.end());
    // Each frame overwrites the field of view, so the last frame's serves for all the lines.
    cycle->GetFieldOfView(fov);
  }
  if (all.empty()) return all;
  // Points are repeated from the start until there are 100,000; i stays behind the end, so copies
  // may be copied again. An empty list has nothing to repeat, hence the return above. The resize
  // cuts a list that was already longer.
  for (std::size_t i = 0; all.size() < 100000; ++i) all.push_back(all[i]);
  all.resize(100000);
  return all;
}

void BM_PreviewHundredThousandPoints(benchmark::State& state) {
  Preview preview;
  FieldOfView fov{};
  const std::vector<ScanPoint2D> points = AllLines(&fov);
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_R8;
  // The array has four doubles for each point, 400,000 in all, and the memcpy below relies on
  // ScanPoint2D having that same size.
  array.parray = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(points.size() * 4));
  void* data = nullptr;
  SafeArrayAccessData(array.parray, &data);
  std::memcpy(data, points.data(), points.size() * sizeof(ScanPoint2D));
  SafeArrayUnaccessData(array.parray);
  preview.control->SetFieldOfView(-fov.center[0], -fov.center[1], fov.width, fov.height);
  for (auto _ : state) {
    // The same array is handed over in each iteration, so it is cleared only after the loop.
    preview.control->SetScanPoints(array);
    preview.Draw();
  }
  VariantClear(&array);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_PreviewHundredThousandPoints)->Unit(benchmark::kMillisecond);

void BM_BareLoopHundredThousandPoints(benchmark::State& state) {
  FieldOfView fov{};
  const std::vector<ScanPoint2D> points = AllLines(&fov);
  std::vector<std::uint32_t> buffer(kSide * kSide), screen(kSide * kSide);
  for (auto _ : state) BareLoop(points, fov, buffer, screen);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_BareLoopHundredThousandPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
