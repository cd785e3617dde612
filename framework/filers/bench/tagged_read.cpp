// Reading back every value of a tagged settings document (about 1 MB, nested groups of typed
// values): MInFilerTaggedXml from the document as an MString, against pugixml on the same
// text (UTF-16 in the wide build) with std::from_chars for the numbers. Both add up what they
// read; the figures must agree.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"

namespace {

// Builds one settings text and times two readers over it, each parsing it afresh in every
// iteration and walking it in document order. The first calls the tagged reader by tag; the second
// steps a pugixml node from sibling to sibling and checks names and types itself. Both follow the
// loop nesting in which the text was written, so a change to the order or number of values must be
// made in the writer and in both readers. Each pass adds up what it read, and the last pass's sums
// are reported as counters for comparison.
constexpr int kGroups = 300;
constexpr int kChannels = 4;
constexpr int kValues = 6;

MString Tag(const char* name, int n) {
  MString tag;
  // %hs takes a narrow string whichever character type the build uses, so callers can pass plain
  // literals.
  tag.Format(_T("%hs%d"), name, n);
  return tag;
}

// The document as the tagged XML writer writes it.
const MString& Document() {
  // Built on the first call and then shared, so both benchmarks read the same text. They call this
  // before their timing loops, which keeps the writing out of the measured time.
  static const MString text = [] {
    MOutFilerTaggedXml w(_T("MFilerTaggedXml"));
    MFilerTagged out(nullptr, &w);
    for (int g = 0; g < kGroups; ++g) {
      // The 300 groups share 50 names, so each name occurs six times, and a reader has to take the
      // groups in order rather than by unique name.
      out.BeginGroup(Tag("Group", g % 50));
      out.WriteLong(_T("Version"), g % 7);
      for (int c = 0; c < kChannels; ++c) {
        out.BeginGroup(Tag("Channel", c));
        for (int v = 0; v < kValues; ++v) {
          // The small term gives the doubles long fractions to parse: g = 1, c = 2, v = 3 gives 3
          // + 7921e-15, that is 3.000000000007921.
          out.WriteDouble(Tag("Gain", v), v + (g * 7919 + c) * 1e-15);
          out.WriteBool(Tag("Enable", v), ((g + v) & 1) != 0);
          out.WriteString(Tag("Name", v), Tag("Item & ", g));
        }
        // 4000000000 is above the signed 32-bit maximum of 2147483647, so this value has to be
        // read as unsigned.
        out.WriteULong(_T("Count"), 4000000000u);
        out.EndGroup();
      }
      out.EndGroup();
    }
    MString document;
    w.GetDocument(&document);
    return document;
  }();
  return text;
}

// Both readers add the reals in the same order, so rounding is the same and the sums can be
// compared exactly. The counts alone bring integers to 1200 * 4000000000 = 4.8e12, which needs 64
// bits.
struct Totals {
  double reals = 0.0;
  long long integers = 0;
  std::size_t text = 0;
};

void Report(benchmark::State& state, const Totals& t) {
  // GetLength counts characters, so the size of one is multiplied in to give bytes, two per
  // character in the wide build.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Document().GetLength() *
                          static_cast<std::int64_t>(sizeof(TCHAR)));
  state.counters["reals"] = t.reals;
  state.counters["integers"] = static_cast<double>(t.integers);
  state.counters["text"] = static_cast<double>(t.text);
}

void BM_MInFilerTaggedXml(benchmark::State& state) {
  const MString& text = Document();
  Totals t;
  // The tags are made once, as the data classes hold them.
  MString groups[50], channels[kChannels], gains[kValues], enables[kValues], names[kValues];
  for (int k = 0; k < 50; ++k) groups[k] = Tag("Group", k);
  for (int k = 0; k < kChannels; ++k) channels[k] = Tag("Channel", k);
  for (int k = 0; k < kValues; ++k) {
    gains[k] = Tag("Gain", k);
    enables[k] = Tag("Enable", k);
    names[k] = Tag("Name", k);
  }
  const MString version(_T("Version")), count(_T("Count"));
  for (auto _ : state) {
    // Starting again in each iteration keeps the figures those of one pass, whatever number of
    // iterations the library chooses.
    t = Totals();
    MInFilerTaggedXml r(text, _T("MFilerTaggedXml"));
    MFilerTagged in(&r, nullptr);
    bool ok = r.IsValid();
    for (int g = 0; g < kGroups; ++g) {
      // The read stands to the left of && so that it still runs after an earlier failure, and the
      // calls keep their fixed sequence.
      ok = in.BeginGroup(groups[g % 50]) && ok;
      LONG n = 0;
      ok = in.ReadLong(version, &n, 0) && ok;
      t.integers += n;
      for (int c = 0; c < kChannels; ++c) {
        ok = in.BeginGroup(channels[c]) && ok;
        for (int v = 0; v < kValues; ++v) {
          double gain = 0.0;
          bool enable = false;
          MString name;
          ok = in.ReadDouble(gains[v], &gain, 0.0) && ok;
          ok = in.ReadBool(enables[v], &enable, false) && ok;
          ok = in.ReadString(names[v], &name, MString()) && ok;
          t.reals += gain;
          t.integers += enable;
          t.text += static_cast<std::size_t>(name.GetLength());
        }
        ULONG k = 0;
        ok = in.ReadULong(count, &k, 0) && ok;
        t.integers += k;
        ok = in.EndGroup() && ok;
      }
      ok = in.EndGroup() && ok;
    }
    if (!ok) state.SkipWithError("read failed");
  }
  Report(state, t);
}

// Gives false for empty or non-numeric text and leaves value as it was, so callers set it to zero
// first.
template <class T>
bool Number(const pugi::xml_node& node, T& value) {
  const char* text = node.child_value();
  const char* end = text + std::strlen(text);
  return std::from_chars(text, end, value).ec == std::errc();
}

// Names and types are checked as the tagged reader checks them; string values are counted in
// bytes, which are characters here (ASCII).
void BM_PugixmlFromChars(benchmark::State& state) {
  const MString& text = Document();
  const auto bytes = static_cast<std::size_t>(text.GetLength()) * sizeof(TCHAR);
  // The encoding is stated rather than detected. pugixml converts UTF-16 input to its own char
  // text while loading, which is why the names and numbers below are compared and parsed as char
  // strings.
  const pugi::xml_encoding encoding =
      sizeof(TCHAR) == 2 ? pugi::encoding_utf16 : pugi::encoding_utf8;
  std::string groups[50], channels[kChannels], gains[kValues], enables[kValues], names[kValues];
  for (int k = 0; k < 50; ++k) groups[k] = "Group" + std::to_string(k);
  for (int k = 0; k < kChannels; ++k) channels[k] = "Channel" + std::to_string(k);
  for (int k = 0; k < kValues; ++k) {
    gains[k] = "Gain" + std::to_string(k);
    enables[k] = "Enable" + std::to_string(k);
    names[k] = "Name" + std::to_string(k);
  }
  // A null node or a missing attribute yields an empty string in pugixml, so a value that is not
  // there simply fails the comparison.
  const auto is = [](const pugi::xml_node& node, const std::string& name, const char* type) {
    return name == node.name() && std::strcmp(node.attribute("type").value(), type) == 0;
  };
  Totals t;
  for (auto _ : state) {
    t = Totals();
    pugi::xml_document doc;
    bool ok = static_cast<bool>(doc.load_buffer(static_cast<const TCHAR*>(text), bytes,
                                                pugi::parse_default, encoding));
    // parse_default drops text that is only white space, so first_child and next_sibling go from
    // element to element without meeting the line breaks between them.
    pugi::xml_node group = doc.child("MFilerTaggedXml").first_child();
    for (int g = 0; g < kGroups; ++g, group = group.next_sibling()) {
      ok = ok && groups[g % 50] == group.name();
      pugi::xml_node value = group.first_child();
      LONG n = 0;
      ok = ok && is(value, "Version", "int") && Number(value, n);
      t.integers += n;
      // The channels follow Version as its siblings, so the walk goes on from that node.
      pugi::xml_node channel = value.next_sibling();
      for (int c = 0; c < kChannels; ++c, channel = channel.next_sibling()) {
        ok = ok && channels[c] == channel.name();
        value = channel.first_child();
        for (int v = 0; v < kValues; ++v) {
          double gain = 0.0;
          // std::from_chars has no overload for bool, so the 0 or 1 is read as a number and turned
          // into a truth value when it is added.
          unsigned short enable = 0;
          ok = ok && is(value, gains[v], "float") && Number(value, gain);
          value = value.next_sibling();
          ok = ok && is(value, enables[v], "bool") && Number(value, enable);
          value = value.next_sibling();
          ok = ok && is(value, names[v], "string");
          t.reals += gain;
          t.integers += enable != 0;
          t.text += std::strlen(value.child_value());
          value = value.next_sibling();
        }
        ULONG k = 0;
        // After six rounds of gain, enable and name, value has moved on 18 siblings and stands on
        // Count.
        ok = ok && is(value, "Count", "uint") && Number(value, k);
        t.integers += k;
      }
    }
    if (!ok) state.SkipWithError("read failed");
  }
  Report(state, t);
}

BENCHMARK(BM_MInFilerTaggedXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlFromChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
