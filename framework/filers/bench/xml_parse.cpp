// Parsing a tagged settings document of 1 MB and 20 MB (nested groups of typed values, as the
// tagged XML writer lays them out) and walking it, reading every element's name, its "type"
// attribute and its decoded text: MXmlDocument against libxml2, pugixml and RapidXML. Each walk
// adds up the lengths it read; the figures of all four must agree.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "framework/filers/mxmldocument.h"

namespace {

// A tagged settings document of at least `bytes` bytes.
std::string SettingsDocument(std::size_t bytes) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n";
  // The longest piece is the three-value text below, 125 characters plus the digits of group. At
  // 20 MB group has four digits, giving 129, which fits. Longer names or values need this checked
  // again, as snprintf would cut the text and break the XML.
  char line[160];
  // The size is tested only between groups, so the text always ends with a whole group and passes
  // the requested size by less than one group and the closing root tag.
  for (int group = 0; text.size() < bytes; ++group) {
    std::snprintf(line, sizeof line, "<Group%d>\n<Version type=\"int\">%d</Version>\n", group % 50,
                  group % 7);
    text += line;
    for (int sub = 0; sub < 4; ++sub) {
      std::snprintf(line, sizeof line, "<Channel%d>\n", sub);
      text += line;
      for (int v = 0; v < 6; ++v) {
        // The digits are put together as text: group 1, sub 2, v 3 gives 7921 padded to 15 places,
        // hence 3.000000000007921e+000.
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

// The first call builds both texts, whichever is asked for. Callers fetch theirs before the timing
// loop, so this is not measured. Any argument other than 1 selects the large text.
const std::string& Document(int megabytes) {
  static const std::string small = SettingsDocument(1u << 20);
  static const std::string large = SettingsDocument(20u << 20);
  return megabytes == 1 ? small : large;
}

// Lengths of every name, type and text read, and the number of elements.
struct Totals {
  std::size_t elements = 0;
  std::size_t bytes = 0;
  void Add(std::size_t name, std::size_t type, std::size_t text) {
    ++elements;
    bytes += name + type + text;
  }
};

void Report(benchmark::State& state, const std::string& text, const Totals& totals) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["elements"] = static_cast<double>(totals.elements);
  state.counters["read"] = static_cast<double>(totals.bytes);
}

// Walks with the document's single cursor: FindElement moves along one level, and each
// EnterElement is paired with a LeaveElement so that the loop continues among the same siblings
// after the recursion. A leaf is entered too, and its loop ends at once.
void WalkMXml(MXmlDocument& d, std::string& scratch, Totals& totals) {
  while (d.FindElement()) {
    const MXmlDocument::Position pos = d.GetCurrentPosition();
    // The length is taken before GetTextAt is called, because both calls are given the same
    // scratch string.
    const std::size_t type = d.GetAttributeAt(pos, "type", scratch).size();
    totals.Add(d.GetTagNameViewAt(pos).size(), type, d.GetTextAt(pos, scratch).size());
    d.EnterElement();
    WalkMXml(d, scratch, totals);
    d.LeaveElement();
  }
}

void BM_MXmlDocument(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  Totals totals;
  std::string scratch;
  for (auto _ : state) {
    totals = Totals();
    MXmlDocument d(text.c_str());
    if (!d.IsWellFormed()) state.SkipWithError("not well-formed");
    WalkMXml(d, scratch, totals);
  }
  Report(state, text, totals);
}

void WalkLibXml2(xmlNodePtr node, Totals& totals) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const xmlAttr* type = xmlHasProp(node, BAD_CAST "type");
    // libxml2 keeps an attribute's value in a child text node, which is absent when the value is
    // empty.
    const xmlChar* typeText = type && type->children ? type->children->content : nullptr;
    const xmlNode* child = node->children;
    // Only an element whose sole child is text counts as having text, so groups add nothing here.
    // The content is already decoded: "Item &amp; 12" counts as the 9 bytes of "Item & 12".
    const bool leaf = child && child->type == XML_TEXT_NODE && !child->next;
    totals.Add(std::strlen(reinterpret_cast<const char*>(node->name)),
               typeText ? std::strlen(reinterpret_cast<const char*>(typeText)) : 0,
               leaf ? std::strlen(reinterpret_cast<const char*>(child->content)) : 0);
    WalkLibXml2(node->children, totals);
  }
}

void BM_LibXml2(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  Totals totals;
  for (auto _ : state) {
    totals = Totals();
    // NOBLANKS leaves out the white space between elements, and HUGE lifts the parser's built-in
    // size limits.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "settings.xml",
                                  nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_HUGE);
    if (!doc) state.SkipWithError("libxml2 failed");
    WalkLibXml2(xmlDocGetRootElement(doc), totals);
    // The tree has no destructor, so it is freed by hand inside the loop. Its release is therefore
    // timed, as it is for the parsers whose document is a local object.
    xmlFreeDoc(doc);
  }
  Report(state, text, totals);
}

void WalkPugixml(const pugi::xml_node& parent, Totals& totals) {
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    // pugixml returns an empty string, not null, for a missing attribute or text, so strlen needs
    // no test.
    totals.Add(std::strlen(node.name()), std::strlen(node.attribute("type").value()),
               std::strlen(node.child_value()));
    WalkPugixml(node, totals);
  }
}

void BM_Pugixml(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  Totals totals;
  for (auto _ : state) {
    totals = Totals();
    pugi::xml_document doc;
    // load_buffer works on its own copy, so the shared text stays intact for the next iteration.
    if (!doc.load_buffer(text.data(), text.size())) state.SkipWithError("pugixml failed");
    WalkPugixml(doc, totals);
  }
  Report(state, text, totals);
}

void WalkRapidXml(const rapidxml::xml_node<>* parent, Totals& totals) {
  for (auto* node = parent->first_node(); node; node = node->next_sibling()) {
    if (node->type() != rapidxml::node_element) continue;
    const rapidxml::xml_attribute<>* type = node->first_attribute("type");
    // The stored sizes are used, so no string is scanned for its end. A missing attribute is a
    // null pointer here and has to be tested.
    totals.Add(node->name_size(), type ? type->value_size() : 0, node->value_size());
    WalkRapidXml(node, totals);
  }
}

// RapidXML parses in place: the copy it needs is part of the work.
void BM_RapidXml(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  Totals totals;
  for (auto _ : state) {
    totals = Totals();
    // Declared before doc so that it is destroyed after it: the nodes point into this buffer.
    std::vector<char> buffer(text.begin(), text.end());
    // The parser finds the end of its input by the terminating zero.
    buffer.push_back(0);
    rapidxml::xml_document<> doc;
    // Flags of 0 let it decode entities and write terminators in the buffer. Malformed input
    // raises an exception, so there is no result to test.
    doc.parse<0>(buffer.data());
    WalkRapidXml(&doc, totals);
  }
  Report(state, text, totals);
}

// The arguments are the megabytes handed to Document.
BENCHMARK(BM_MXmlDocument)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidXml)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
