// KRangeList: a list of index ranges (a 0-based start and a length each) with their count and
// the total of their lengths, kept by the image-mode settings as their marker list. Its text
// form is "(" then per range start + 1, ":" and the length, separated by ", ", then ")": the
// ranges (0, 5) and (9, 2) are "(1:5, 10:2)". An empty list writes nothing.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

class KRangeList {
 public:
  static constexpr int kMaxRanges = 255;

  struct Range {
    int start;
    int length;
  };

  int GetCount() const { return static_cast<int>(m_ranges.size()); }
  int GetTotal() const { return m_total; }
  const std::vector<Range>& GetRanges() const { return m_ranges; }
  // Appends a range; false, nothing changed, when the list holds kMaxRanges already.
  bool Add(int start, int length);
  void Clear();

 private:
  std::vector<Range> m_ranges;
  int m_total = 0;
};

std::ostream& operator<<(std::ostream& out, const KRangeList& list);
// Replaces the list: "(" ranges ")" with each range a 1-based start, ":" and a length, the
// ranges separated by ","; "()" is the empty list; a single number n is the one range (0, n).
// Any other text, and a text of more than 255 ranges, leaves the list empty and fails the
// stream.
std::istream& operator>>(std::istream& in, KRangeList& list);
