// The XML archive's index of children by name.
#include "localisers/QuorinOcmmDriver/k/karchivexmlindex.h"

#include <algorithm>

// Builds a parent's table of names on the first lookup and then only patches or drops it, so Added
// and Replaced must follow each change among children already looked up.
void KArchiveXMLIndex::Clear() { children_.clear(); }

const std::vector<KArchiveXMLIndex::Position>& KArchiveXMLIndex::Children(
    const MXmlDocument& doc, Position parent, const std::string& element) {
  auto [it, made] = children_.try_emplace(parent);
  if (made) {
    for (Position p = doc.GetFirstChildAt(parent); p; p = doc.GetNextSiblingAt(p)) {
      it->second[std::string(doc.GetTagNameViewAt(p))].push_back(p);
    }
  }
  // A name no child has gets an empty list here, so there is something to refer to.
  return it->second[element];
}

void KArchiveXMLIndex::Added(Position parent, Position child, const std::string& element,
                             bool last) {
  auto it = children_.find(parent);
  if (it == children_.end()) return;
  if (last) {
    it->second[element].push_back(child);
  } else {
    // The child's place among its namesakes is unknown here, so the whole table goes, along with
    // references Children returned from it.
    children_.erase(it);  // made again on the next lookup
  }
}

void KArchiveXMLIndex::Replaced(Position parent, const std::string& element, Position old,
                                Position now) {
  auto it = children_.find(parent);
  if (it == children_.end()) return;
  std::vector<Position>& named = it->second[element];
  std::replace(named.begin(), named.end(), old, now);
}
