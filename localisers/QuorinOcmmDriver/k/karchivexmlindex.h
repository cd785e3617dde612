// The XML archive's index beside its document: the children of an element by name, in
// document order, made on the first lookup among them and kept as the archive adds and
// rewrites elements in place, so that a lookup by name costs the children of that name, not
// all children. The document never gives a removed element's position to another element.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "framework/filers/mxmldocument.h"

class KArchiveXMLIndex {
 public:
  using Position = MXmlDocument::Position;

  // Forgets everything: the document was replaced.
  void Clear();
  // The element children of parent called element, in document order.
  const std::vector<Position>& Children(const MXmlDocument& doc, Position parent,
                                        const std::string& element);
  // child, called element, was added under parent; last when it is parent's last child.
  void Added(Position parent, Position child, const std::string& element, bool last);
  // The child of parent called element at old was replaced by one at now, in its place.
  void Replaced(Position parent, const std::string& element, Position old, Position now);

 private:
  using ByName = std::unordered_map<std::string, std::vector<Position>>;

  std::unordered_map<Position, ByName> children_;
};
