// Writing n tagged values and reading them back: the time must grow linearly with n
// (10k, 100k, 1M), for the tagged XML document and for the tagged ASCII file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

// Times a full round trip per iteration: n numbers are written into one group under the same tag,
// then read back in order through a fresh reader. With every value sharing one tag, a reader that
// searched again from the start for each value would show as quadratic growth. The XML variant
// passes the document in memory, the ASCII variant through a temporary file, and both hand n to
// the library for its complexity fit.
void TaggedXmlValues(benchmark::State& state) {
  const auto n = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    MOutFilerTaggedXml w(_T("MFilerTaggedXml"));
    MFilerTagged out(nullptr, &w);
    out.BeginGroup(_T("Values"));
    for (LONG k = 0; k < n; ++k) out.WriteLong(_T("Value"), k);
    out.EndGroup();
    MString text;
    w.GetDocument(&text);
    MInFilerTaggedXml r(text, _T("MFilerTaggedXml"));
    MFilerTagged in(&r, nullptr);
    in.BeginGroup(_T("Values"));
    LONG sum = 0;
    for (LONG k = 0; k < n; ++k) {
      LONG v = 0;
      if (!in.ReadLong(_T("Value"), &v, 0)) state.SkipWithError("read failed");
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void TaggedAsciiValues(benchmark::State& state) {
  const auto n = static_cast<LONG>(state.range(0));
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_tagged_values.cfg";
  const MString name(MString(std::u16string(path.begin(), path.end()).c_str()));
  for (auto _ : state) {
    {
      // The inner block destroys the writer before the reader opens the same file.
      IOutFilerTaggedAscii w(name);
      MFilerTagged out(nullptr, &w);
      out.BeginGroup(_T("Values"));
      for (LONG k = 0; k < n; ++k) out.WriteLong(_T("Value"), k);
      out.EndGroup();
    }
    IInFilerTaggedAsciiSeq r(name);
    MFilerTagged in(&r, nullptr);
    in.BeginGroup(_T("Values"));
    LONG sum = 0;
    for (LONG k = 0; k < n; ++k) {
      LONG v = 0;
      if (!in.ReadLong(_T("Value"), &v, 0)) state.SkipWithError("read failed");
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  // All iterations use the one path, so the file is removed only after the last.
  std::remove(path.c_str());
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The sizes are a factor of ten apart, so linear behaviour shows as about ten times the time per
// step.
BENCHMARK(TaggedXmlValues)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(TaggedAsciiValues)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
