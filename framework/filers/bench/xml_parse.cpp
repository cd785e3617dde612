// Parse speed of MXmlDocument against libxml2's xmlReadMemory, on tagged settings documents of
// 1 MB and 20 MB (nested groups of typed values, as the tagged XML writer lays them out).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <string>

#include "framework/filers/mxmldocument.h"

namespace {

// A tagged settings document of at least `bytes` bytes.
std::string SettingsDocument(std::size_t bytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n";
  char line[160];
  for (int group = 0; text.size() < bytes; ++group) {
    std::snprintf(line, sizeof line, "<Group%d>\n<Version type=\"int\">%d</Version>\n", group % 50,
                  group % 7);
    text += line;
    for (int sub = 0; sub < 4; ++sub) {
      std::snprintf(line, sizeof line, "<Channel%d>\n", sub);
      text += line;
      for (int v = 0; v < 6; ++v) {
        std::snprintf(line, sizeof line,
                      "<Gain%d type=\"float\">%d.%015de+000</Gain%d>\n"
                      "<Enable%d type=\"bool\">%d</Enable%d>\n"
                      "<Name%d type=\"string\">Item &amp; %d</Name%d>\n",
                      v, v, group * 7919 + sub, v, v, (group + v) & 1, v, v, group, v);
        text += line;
      }
      text += "<Count type=\"uint\">4000000000</Count>\n";
      std::snprintf(line, sizeof line, "</Channel%d>\n", sub);
      text += line;
    }
    std::snprintf(line, sizeof line, "</Group%d>\n", group % 50);
    text += line;
  }
  text += "</MFilerTaggedXml>\n";
  return text;
}

const std::string& Document(int megabytes) {
  static const std::string small = SettingsDocument(1u << 20);
  static const std::string large = SettingsDocument(20u << 20);
  return megabytes == 1 ? small : large;
}

void BM_MXmlDocument(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MXmlDocument d(text.c_str());
    if (!d.IsWellFormed()) state.SkipWithError("not well-formed");
    benchmark::DoNotOptimize(d.GetDocument().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LibXml2(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "settings.xml",
                                  nullptr, XML_PARSE_NONET);
    if (!doc) state.SkipWithError("libxml2 failed");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_MXmlDocument)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
