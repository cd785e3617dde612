/*
 * Builds and combines sets of pixels held as horizontal runs. FromRect, FromSpans and Combine
 * leave one canonical form: ordered by row then x, with a gap between neighbours on a row. Row's
 * binary search, the run count in Complexity and the run-by-run equality all lean on that form.
 * Combine walks two regions a row at a time and hands the runs of that row to CombineRow, which
 * appends to the result.
 */
#include "platform/ui/gdi/region.h"

#include <algorithm>

#include "platform/ui/gdi/wingdi.h"

namespace platform::gdi {

namespace {

bool Before(const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; }

bool Keep(bool a, bool b, int mode) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    default: return a && !b;  // RGN_DIFF
  }
}

// Appends the runs of one row where `mode` of the two rows' runs holds.
void CombineRow(int y, const Span* a, const Span* aEnd, const Span* b, const Span* bEnd,
                int mode, std::vector<Span>* out) {
  // Between two neighbouring edges neither row changes, so one test at the left end settles the
  // whole piece. For a = 0 to 10, b = 4 to 6 and RGN_DIFF the edges are 0, 4, 6, 10: the pieces
  // from 0 and 6 stay, the one from 4 goes.
  std::vector<int> edges;
  for (const Span* s = a; s != aEnd; ++s) edges.insert(edges.end(), {s->x0, s->x1});
  for (const Span* s = b; s != bEnd; ++s) edges.insert(edges.end(), {s->x0, s->x1});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto covers = [](const Span* s, const Span* end, int x) {
    for (; s != end; ++s) {
      if (x >= s->x0 && x < s->x1) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const int x = edges[i];
    if (!Keep(covers(a, aEnd, x), covers(b, bEnd, x), mode)) continue;
    // Joins pieces that touch, so RGN_OR of 0 to 5 and 5 to 8 gives one run, 0 to 8.
    if (!out->empty() && out->back().y == y && out->back().x1 == x) {
      out->back().x1 = edges[i + 1];
    } else {
      out->push_back({y, x, edges[i + 1]});
    }
  }
}

}  // namespace

Region Region::FromRect(const RECT& rect) {
  Region region;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return region;
  for (int y = rect.top; y < rect.bottom; ++y) region.spans_.push_back({y, rect.left, rect.right});
  return region;
}

Region Region::FromSpans(std::vector<Span> spans) {
  // Empty runs go first: one standing alone would be stored and make empty() false.
  std::erase_if(spans, [](const Span& s) { return s.x1 <= s.x0; });
  std::sort(spans.begin(), spans.end(), Before);
  Region region;
  for (const Span& s : spans) {
    if (!region.spans_.empty() && region.spans_.back().y == s.y &&
        s.x0 <= region.spans_.back().x1) {
      // The maximum matters when a run lies inside the former one: 2 to 5 after 0 to 10 must leave
      // the end at 10.
      region.spans_.back().x1 = std::max(region.spans_.back().x1, s.x1);
    } else {
      region.spans_.push_back(s);
    }
  }
  return region;
}

std::pair<const Span*, const Span*> Region::Row(int y) const {
  auto first = std::lower_bound(spans_.begin(), spans_.end(), y,
                                [](const Span& s, int row) { return s.y < row; });
  auto last = first;
  while (last != spans_.end() && last->y == y) ++last;
  // Taken by offset, because a row past the last run has no element to dereference. The pointers
  // hold until the spans change.
  const Span* base = spans_.data();
  return {base + (first - spans_.begin()), base + (last - spans_.begin())};
}

bool Region::Contains(int x, int y) const {
  auto [first, last] = Row(y);
  for (const Span* s = first; s != last; ++s) {
    if (x >= s->x0 && x < s->x1) return true;
  }
  return false;
}

RECT Region::Box() const {
  if (spans_.empty()) return {0, 0, 0, 0};
  RECT box{spans_.front().x0, spans_.front().y, spans_.front().x1, spans_.back().y + 1};
  for (const Span& s : spans_) {
    box.left = std::min<LONG>(box.left, s.x0);
    box.right = std::max<LONG>(box.right, s.x1);
  }
  return box;
}

int Region::Complexity() const {
  if (spans_.empty()) return NULLREGION;
  const RECT box = Box();
  // Runs of a row never overlap, so full-width runs equal in number to the rows put exactly one on
  // each.
  if (spans_.size() == static_cast<std::size_t>(box.bottom - box.top)) {
    const bool rectangle = std::all_of(spans_.begin(), spans_.end(), [&](const Span& s) {
      return s.x0 == box.left && s.x1 == box.right;
    });
    if (rectangle) return SIMPLEREGION;
  }
  return COMPLEXREGION;
}

void Region::Offset(int dx, int dy) {
  for (Span& s : spans_) {
    s.y += dy;
    s.x0 += dx;
    s.x1 += dx;
  }
}

Region Region::Combine(const Region& other, int mode) const {
  Region result;
  auto a = spans_.begin(), b = other.spans_.begin();
  while (a != spans_.end() || b != other.spans_.end()) {
    // The lowest row either region still has; a region without runs there gives CombineRow an
    // empty range.
    const int y = b == other.spans_.end() ? a->y
                  : a == spans_.end()     ? b->y
                                          : std::min(a->y, b->y);
    auto aEnd = a, bEnd = b;
    while (aEnd != spans_.end() && aEnd->y == y) ++aEnd;
    while (bEnd != other.spans_.end() && bEnd->y == y) ++bEnd;
    CombineRow(y, spans_.data() + (a - spans_.begin()),
               spans_.data() + (aEnd - spans_.begin()),
               other.spans_.data() + (b - other.spans_.begin()),
               other.spans_.data() + (bEnd - other.spans_.begin()), mode, &result.spans_);
    a = aEnd;
    b = bEnd;
  }
  return result;
}

bool operator==(const Region& a, const Region& b) {
  return a.spans_.size() == b.spans_.size() &&
         std::equal(a.spans_.begin(), a.spans_.end(), b.spans_.begin(),
                    [](const Span& p, const Span& q) {
                      return p.y == q.y && p.x0 == q.x0 && p.x1 == q.x1;
                    });
}

}  // namespace platform::gdi
