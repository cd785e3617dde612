// The read-out on the scene's frames: each cycle of the scene's scanner along its path handed
// to Update, the posted display handled (formatting, fitting) and the control's window painted
// (six fitted text windows, FreeType glyphs), beside the plain limit: the same three values
// formatted and drawn with one DrawText each in one fixed font.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/interfaces/coordreadout.h"
#include "framework/controls/testing/scenecycles.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/olectl/controlsite.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

// Both benchmarks wrap round the cycles with a modulus, so however many iterations run, they draw
// on the same 100 poses.
constexpr int kFrames = 100;
constexpr int kWidth = 276, kHeight = 179;

// Samples the path in even steps from its start up to, but not including, its end, taken as twice
// the middle: frame 0 lies at 0, frame 50 at the middle and frame 99 at 0.99 of the end. Both
// benchmarks call this before their timed loop, so building the cycles is not measured.
std::vector<CComPtr<ICycleScanning>> SceneCycles() {
  std::vector<CComPtr<ICycleScanning>> cycles;
  const double end = 2 * controls_test::MiddleOfThePath();
  for (int i = 0; i < kFrames; ++i) {
    cycles.push_back(controls_test::MakeScanningCycle(controls_test::ScanOfTheSphere(end * i / kFrames)));
  }
  return cycles;
}

CycleItem6D PoseOf(ICycleScanning* cycle) {
  CycleItem6D pose{};
  cycle->GetToolPose(&pose);
  return pose;
}

void BM_ReadoutUpdateAndPaint(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType);
  HMODULE library = LoadLibraryA(QUORIN_COORDREADOUT_LIBRARY);
  using Export = HRESULT (*)();
  // The site below creates the control by its ProgID, so the library's own registration export has
  // to succeed first.
  auto reg = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
  if (!reg || FAILED(reg())) {
    std::fprintf(stderr, "the read-out cannot be registered\n");
    std::abort();
  }
  WNDCLASSEXW hostClass{};
  hostClass.cbSize = sizeof hostClass;
  hostClass.lpfnWndProc = DefWindowProcW;
  hostClass.lpszClassName = u"ReadoutBenchHost";
  RegisterClassExW(&hostClass);
  HWND host = CreateWindowExW(0, u"ReadoutBenchHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                              nullptr, nullptr, nullptr, nullptr);
  {
    // This scope releases the cycles, the dispatch pointer and the site before the host window is
    // destroyed and COM is shut down; interface pointers must not outlive CoUninitialize.
    COleControlSite site;
    if (FAILED(site.Create(kCoordReadoutProgId, host, {0, 0, kWidth, kHeight}, 1))) std::abort();
    CComQIPtr<IDispatch> control(site.GetControlUnknown());
    const auto cycles = SceneCycles();
    // Handles the clear message the dialog posts to itself on creation, so that the first timed
    // iteration does not pay for it.
    platform::ui::testing::Pump();
    std::size_t i = 0;
    for (auto _ : state) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_UNKNOWN;
      // The variant borrows the pointer without adding a reference; the vector keeps the cycle
      // alive during the call, so there must be no VariantClear here.
      arg.punkVal = cycles[i++ % cycles.size()];
      DISPPARAMS params{&arg, nullptr, 1, 0};
      control->Invoke(DISPID_CoordReadout_Update, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
      platform::ui::testing::Pump();  // the display message and the paints it asks for
    }
    site.Close();
  }
  DestroyWindow(host);
  CoUninitialize();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadoutUpdateAndPaint)->Unit(benchmark::kMicrosecond);

void BM_ThreeDrawTextsInOneFont(benchmark::State& state) {
  platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType);
  const auto cycles = SceneCycles();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  LOGFONTW description{};
  description.lfHeight = 41;
  // Fifteen characters are the fourteen of the face name and its terminator.
  std::char_traits<char16_t>::copy(description.lfFaceName, u"Lucida Console", 15);
  HFONT font = CreateFontIndirectW(&description);
  HGDIOBJ oldFont = SelectObject(dc, font);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  std::size_t i = 0;
  for (auto _ : state) {
    const CycleItem6D pose = PoseOf(cycles[i++ % cycles.size()]);
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, white);
    for (int k = 0; k < 3; ++k) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3f", pose.position[k]);
      // Three rows of 59 pixels below a margin of 2: 2 to 61, 61 to 120 and 120 to 179, which is
      // kHeight.
      RECT row{69, 2 + 59 * k, kWidth, 61 + 59 * k};
      DrawTextA(dc, text, -1, &row, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    benchmark::ClobberMemory();
  }
  DeleteObject(white);
  // A GDI object must not be deleted while selected, so the old font and bitmap go back first. The
  // brush was passed to FillRect without being selected and can go at once.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreeDrawTextsInOneFont)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
