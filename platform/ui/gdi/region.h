// A set of pixels as horizontal runs, the form of regions, clip areas and every filled shape.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/windef.h"

namespace platform::gdi {

// Pixels x0 to x1 - 1 of row y.
struct Span {
  int y;
  int x0;
  int x1;
};

class Region {
 public:
  Region() = default;
  static Region FromRect(const RECT& rect);
  // Any runs, overlapping or not, in any order.
  static Region FromSpans(std::vector<Span> spans);

  bool empty() const { return spans_.empty(); }
  const std::vector<Span>& spans() const { return spans_; }
  // The runs of row y, in order of x.
  std::pair<const Span*, const Span*> Row(int y) const;
  bool Contains(int x, int y) const;
  // The smallest rectangle holding every pixel; empty for an empty region.
  RECT Box() const;
  // NULLREGION, SIMPLEREGION (one rectangle) or COMPLEXREGION.
  int Complexity() const;
  void Offset(int dx, int dy);
  // RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF of this region and `other`.
  Region Combine(const Region& other, int mode) const;

  friend bool operator==(const Region& a, const Region& b);

 private:
  std::vector<Span> spans_;  // sorted by y then x; runs of a row neither touch nor overlap
};

}  // namespace platform::gdi
