// The XML archive writing and reading 1k and 10k named values (DOUBLE and INT in turn, as a
// settings document holds them), beside building and walking the same elements with the XML
// document alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/filers/mxmldocument.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

namespace {

// Compares the archive with the bare XML document on the same named values, for writing and for
// reading. Names supplies the keys; the two text builders turn them into a whole document, which
// the write benchmarks time and the read benchmarks prepare once outside their loops. Value types
// alternate with the index, even for double and odd for int, and the archive reader has to follow
// the same rule.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Setting" + std::to_string(i));
  return names;
}

std::string ArchiveText(const std::vector<std::string>& names) {
  KArchiveXML archive;
  // Contents are set with false before writing and with true before reading.
  archive.SetContents("", false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 2) {
      archive.WriteObject(names[i], static_cast<int>(i));
    } else {
      archive.WriteObject(names[i], i * 0.37);
    }
  }
  return archive.GetContents();
}

void XmlArchiveWrite(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  // Creating the archive and fetching its text are part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(ArchiveText(names));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each Arg reaches the benchmark as state.range(0), the number of values.
BENCHMARK(XmlArchiveWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void XmlArchiveRead(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  const std::string text = ArchiveText(names);
  for (auto _ : state) {
    KArchiveXML archive;
    archive.SetContents(text, true);
    double d = 0;
    int n = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The parity picks the type that ArchiveText wrote under this name: index 2 is the double
      // 0.74, index 3 the int 3.
      const int result = i % 2 ? archive.ReadObject(names[i], &n) : archive.ReadObject(names[i], &d);
      if (result != 0) state.SkipWithError("read failed");
    }
    // Using the last double and the last int keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(d + n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(XmlArchiveRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kChild = MXmlDocument::FlagChild | MXmlDocument::FlagCrLf;

std::string DocumentText(const std::vector<std::string>& names) {
  MXmlDocument doc;
  doc.AddElement("KArchiveXML", nullptr, MXmlDocument::FlagCrLf);
  // The attribute goes to the current position, so this has to follow directly on adding the root
  // element.
  doc.SetAttributeAt(doc.GetCurrentPosition(), "version", "2.0");
  char number[32];
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 2) {
      std::snprintf(number, sizeof(number), "%d", static_cast<int>(i));
    } else {
      // 15 significant digits and an exponent fit well within the 32 characters.
      std::snprintf(number, sizeof(number), "%.15g", i * 0.37);
    }
    doc.AddElement(names[i].c_str(), number, kChild);
  }
  return doc.GetDocument();
}

void XmlDocumentBuild(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DocumentText(names));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(XmlDocumentBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void XmlDocumentWalk(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
  const std::string text = DocumentText(names);
  for (auto _ : state) {
    MXmlDocument doc(text.c_str());
    // The root has to be the current element before its children can be looked up.
    doc.FindElement("KArchiveXML");
    double sum = 0;
    for (const std::string& name : names) {
      if (!doc.FindChildElement(name.c_str())) state.SkipWithError("element missing");
      // Integers are parsed as doubles too, so the walk costs one strtod per element whatever its
      // type.
      sum += std::strtod(doc.GetTextAt(doc.GetChildPosition()).c_str(), nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(XmlDocumentWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
