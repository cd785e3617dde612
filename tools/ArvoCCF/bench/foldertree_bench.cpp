// The folder tree filled from a folder of 10,000 entries (files shown), beside listing the
// folder alone with the same search.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/chars/utf.h"
#include "platform/files/find.h"
#include "platform/ui/gdi/font_engine.h"
#include "tools/ArvoCCF/arvoccfresources.h"
#include "tools/ArvoCCF/ctreedialog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;

// A temporary folder removed at exit.
struct BenchFolder {
  fs::path path = fs::temp_directory_path() / ("arvoccf_bench_" + std::to_string(getpid()));
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A folder of probe files in mixed case and every hundredth entry a folder, made once.
const CString& Folder() {
  static const BenchFolder made;
  static const CString folder = [] {
    const fs::path& path = made.path;
    fs::create_directories(path);
    for (int i = 0; i < kEntries; ++i) {
      const std::string name = (i % 2 ? "Probe_" : "probe_") + std::to_string((i * 7919) % kEntries);
      if (i % 100 == 0) {
        fs::create_directories(path / (name + "_folder"));
      } else {
        std::ofstream(path / (name + ".prb")) << i;
      }
    }
    return CString(platform::Utf8ToUtf16(path.string()));
  }();
  return folder;
}

void BM_FillFolderTree(benchmark::State& state) {
  platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric);
  const CString folder = Folder();
  CTreeDialog dialog;
  dialog.Create(IDD_TREEDIALOG);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dialog.Tree().DisplayTree(folder, TRUE));
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  dialog.DestroyWindow();
}
BENCHMARK(BM_FillFolderTree)->Unit(benchmark::kMillisecond);

void BM_ListFolder(benchmark::State& state) {
  const CString pattern = Folder() + _T("\\*.*");
  for (auto _ : state) {
    int entries = 0;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFile(pattern, &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        ++entries;
      } while (FindNextFile(find, &data));
      FindClose(find);
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
