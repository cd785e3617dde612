// Drawing on the scale the controls draw: filling and blitting a screen-sized surface beside
// memset and memcpy; the 2D preview's 100,000 scan points as 2 x 2 rectangles beside a bare
// loop writing the same pixels; a dialog of labels and buttons rendered to a PNG file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

namespace {

// Times drawing calls on memory surfaces and, for fills, copies and small rectangles, runs plain
// memory writes over a buffer of equal pixel count for comparison. The drawing cases get a device
// context with a 32-bit bitmap from Target, while the bare cases use a vector of 32-bit pixels.
// Both scan-point cases walk the same list from ScanPoints. The dialog case builds a window tree
// painted by ItemProc and renders it to a temporary file. Set-up and clean-up stay outside the
// timed loops.
constexpr int kWidth = 1280, kHeight = 1024, kPoints = 100000;

struct Target {
  Target()
      : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(kWidth, kHeight, 1, 32, nullptr)),
        old(SelectObject(dc, bitmap)) {}
  ~Target() {
    // GDI does not delete a bitmap that is still selected, so the earlier one goes back first; the
    // members' declaration order likewise lets old use dc and bitmap.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

void BM_FillSurface(benchmark::State& state) {
  Target t;
  HBRUSH brush = CreateSolidBrush(RGB(32, 32, 32));
  SelectObject(t.dc, brush);
  for (auto _ : state) {
    PatBlt(t.dc, 0, 0, kWidth, kHeight, PATCOPY);
    benchmark::ClobberMemory();
  }
  // Selecting a stock brush frees the solid one from the context, so it can be deleted while the
  // context lives on.
  SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_FillSurface);

void BM_Memset(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (auto _ : state) {
    // memset repeats one byte, so a grey suits it: 0x20 is 32, the value of each channel in
    // BM_FillSurface.
    std::memset(pixels.data(), 0x20, pixels.size() * 4);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memset);

void BM_BlitSurface(benchmark::State& state) {
  Target source, target;
  for (auto _ : state) {
    BitBlt(target.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_BlitSurface);

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kWidth * kHeight), b(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memcpy);

// Scan points spread over a 640 x 480 preview, as the scanner's line sweeps it.
std::vector<POINT> ScanPoints() {
  std::vector<POINT> points;
  std::uint32_t seed = 12345;
  for (int i = 0; i < kPoints; ++i) {
    // The fixed seed gives both scan-point cases identical points on every run; unsigned overflow
    // wraps by definition.
    seed = seed * 1664525u + 1013904223u;
    // The moduli leave room for the rectangle: x is at most 637 and y at most 477, so x + 2 and y
    // + 2 stay within 640 x 480.
    points.push_back({static_cast<LONG>((seed >> 8) % 638), static_cast<LONG>((seed >> 20) % 478)});
  }
  return points;
}

void BM_ScanPoints(benchmark::State& state) {
  Target t;
  const std::vector<POINT> points = ScanPoints();
  std::vector<HBRUSH> brushes;
  for (int i = 0; i < 16; ++i) brushes.push_back(CreateSolidBrush(RGB(0, 240 - i * 4, 255)));
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      // Right and bottom edges are exclusive, so adding 2 covers exactly two pixels each way.
      const RECT r{points[i].x, points[i].y, points[i].x + 2, points[i].y + 2};
      FillRect(t.dc, &r, brushes[i & 15]);
    }
    benchmark::ClobberMemory();
  }
  for (HBRUSH b : brushes) DeleteObject(b);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScanPoints);

void BM_ScanPointsBareLoop(benchmark::State& state) {
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  const std::vector<POINT> points = ScanPoints();
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      // Each step takes 4 from the green byte: i = 3 gives 0xFF00FFFF - 0xC00 = 0xFF00F3FF. The
      // largest step, 0x3C00, borrows nothing from the red byte.
      const std::uint32_t c = 0xFF00FFFFu - static_cast<std::uint32_t>((i & 15) << 10);
      // Rows are kWidth apart: point (10, 2) starts at 2 * 1280 + 10 = 2570, and p[kWidth] is the
      // pixel below it.
      std::uint32_t* p = pixels.data() + points[i].y * kWidth + points[i].x;
      p[0] = p[1] = p[kWidth] = p[kWidth + 1] = c;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScanPointsBareLoop);

// A label: its text in the window font; a button: a frame with centred text.
LRESULT CALLBACK ItemProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  WCHAR text[64] = {};
  GetWindowTextW(hwnd, text, 64);
  SetBkMode(dc, TRANSPARENT);
  // The control id tells the kinds apart: labels get 1 to 16, buttons 100 to 103.
  const bool button = GetDlgCtrlID(hwnd) >= 100;
  if (button) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DrawTextW(dc, text, -1, &r, (button ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &ps);
  return 0;
}

void BM_RenderDialogToPng(benchmark::State& state) {
  WNDCLASSEXW item{sizeof(WNDCLASSEXW), 0, ItemProc, 0, 0, nullptr, nullptr, nullptr,
                   reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), nullptr,
                   u"BenchItem", nullptr};
  RegisterClassExW(&item);
  HWND dialog = CreateWindowExW(0, u"BenchItem", u"Hardware configuration",
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
  for (int i = 0; i < 16; ++i) {
    CreateWindowExW(0, u"BenchItem", u"Measurement setting:", WS_CHILD | WS_VISIBLE, 12,
                    12 + 24 * i, 200, 20, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                    nullptr, nullptr);
  }
  for (int i = 0; i < 4; ++i) {
    CreateWindowExW(0, u"BenchItem", u"Apply", WS_CHILD | WS_VISIBLE, 540, 12 + 30 * i, 80, 24,
                    dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), nullptr, nullptr);
  }
  // mkstemp overwrites the six X characters in place, so this must be a writable array. The file
  // it creates reserves the name, and the renderer then writes by path.
  char path[] = "/tmp/quorin_bench_dialog_XXXXXX";
  const int fd = mkstemp(path);
  for (auto _ : state) {
    if (!platform::ui::RenderWindowToPng(dialog, path)) state.SkipWithError("cannot write");
  }
  if (fd >= 0) {
    close(fd);
    unlink(path);
  }
  DestroyWindow(dialog);
}
BENCHMARK(BM_RenderDialogToPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
