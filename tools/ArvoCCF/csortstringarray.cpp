/*
 * Orders the texts in place; with a stable sort, "b" added before "B" stays first.
 */
#include "tools/ArvoCCF/csortstringarray.h"

#include <algorithm>

void CSortStringArray::Sort() {
  std::stable_sort(m_items.begin(), m_items.end(),
                   [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}
