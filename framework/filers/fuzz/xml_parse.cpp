// Fuzz target: parse any text, then walk every element, attribute and node.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/filers/mxmldocument.h"

namespace {

// The walk starts where the search stands and runs until FindNode gives 0, so the level's search
// is used up when it returns.
void WalkLevel(MXmlDocument& d) {
  for (int kind = d.FindNode(); kind != 0; kind = d.FindNode()) {
    d.GetNodeName();
    d.GetText();
    for (int i = 0; !d.GetAttributeName(i).empty(); ++i) {
      d.GetAttribute(d.GetAttributeName(i).c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MXmlDocument d(text.c_str());
  d.IsWellFormed();
  WalkLevel(d);
  // WalkLevel ran the search to its end, so it has to start over before FindElement can look for
  // elements on the same level.
  d.RestartLevel();
  int depth = 0;
  // The walk goes depth first: an entered element's level is walked and rewound, then the loop
  // looks for elements there. When FindElement finds no more, the walk leaves the level, and it
  // ends once LeaveElement fails.
  for (;;) {
    if (d.FindElement()) {
      const MXmlDocument::Position pos = d.GetCurrentPosition();
      d.GetTagNameAt(pos);
      d.GetTextAt(pos);
      d.GetInnerMarkupAt(pos);
      d.GetOuterMarkupAt(pos);
      d.GetElementPath(pos);
      for (int i = 0; i < 64 && !d.GetAttributeName(i).empty(); ++i) {
        d.GetAttribute(d.GetAttributeName(i).c_str());
      }
      d.SavePosition("p");
      if (d.EnterElement()) {
        ++depth;
        WalkLevel(d);
        d.RestartLevel();
      }
      continue;
    }
    if (!d.LeaveElement()) break;
    --depth;
  }
  // An edit on the parsed document keeps it usable.
  if (d.RestorePosition("p")) {
    d.SetAttributeAt(d.GetCurrentPosition(), "a", "<&>\"'");
    d.AddElement("n", "v");
    d.RemoveNode();
  }
  MXmlDocument::GetDeclaredEncoding(text);
  return 0;
}
