// A list of texts that sorts itself without regard to letter case.
#pragma once

#include <vector>

#include "platform/ui/mfc/afxstr.h"

class CSortStringArray {
 public:
  void Add(const CString& text) { m_items.push_back(text); }
  int GetSize() const { return static_cast<int>(m_items.size()); }
  const CString& operator[](int index) const { return m_items[static_cast<std::size_t>(index)]; }
  void RemoveAll() { m_items.clear(); }
  // Ascending, case ignored; texts that compare equal keep their order.
  void Sort();

 private:
  std::vector<CString> m_items;
};
