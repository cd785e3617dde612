// The rasteriser: shapes as runs of pixels (pure geometry, see the rules in wingdi.h) and the
// painter that writes runs through a DC's visible rectangle and clip region.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/region.h"

namespace platform::gdi {

// Pixels whose centres lie inside the polygon, by the ALTERNATE or WINDING rule. Fewer than 3
// points give none.
std::vector<Span> ScanPolygon(const POINT* points, int count, int mode);
struct PointD {
  double x, y;
};
std::vector<Span> ScanPolygon(const std::vector<PointD>& points, int mode);

// A counter-clockwise sweep from the direction of `start` to that of `end`, both taken from
// the centre; the same direction for both is the whole turn.
struct Sweep {
  double start = 0;   // radians, counter-clockwise from the positive x axis, y up
  double extent = 0;  // radians, in (0, 2 pi]
};
Sweep SweepOf(double cx, double cy, POINT start, POINT end);

// Pixels of the ellipse inscribed in `box` whose centres lie at a distance d from its outline
// with lo <= d < hi (negative inside), within the sweep when one is given, and within `limit`
// (the pixels a DC can touch, so that a huge shape costs only what it covers). An empty box
// gives none.
std::vector<Span> ScanEllipse(const RECT& box, double lo, double hi, const Sweep* sweep,
                              const RECT& limit);

// Rows and columns are bounded so that shapes far outside any surface cost nothing.
constexpr int kRasterLimit = 1 << 20;

// The band of width `width` around the line from the centre of pixel a to that of pixel b
// (see wingdi.h), with round, square or flat ends (PS_ENDCAP_*), within `limit`: its runs are
// handed to span(const Span&) in row order, without being stored.
// The runs of a dot of the pen width at (0, 0): the pixels whose centres lie in its disc.
const std::vector<Span>& DotShape(int width);

template <class F>
void ForEachWideLineSpan(POINT a, POINT b, int width, DWORD endCap, const RECT& limit, F span) {
  const double half = width / 2.0;
  const double c = width % 2 ? 0.5 : 0.0;
  const double ax = a.x + c, ay = a.y + c, bx = b.x + c, by = b.y + c;
  const double vx = bx - ax, vy = by - ay;
  const double length = std::sqrt(vx * vx + vy * vy);
  if (length == 0 && endCap == PS_ENDCAP_FLAT) return;
  const double extend = endCap == PS_ENDCAP_SQUARE ? half : 0;
  const std::int64_t reach = width + 1;
  const int top = static_cast<int>(std::max<std::int64_t>(std::min(a.y, b.y) - reach, std::max<LONG>(-kRasterLimit, limit.top)));
  const int bottom = static_cast<int>(std::min<std::int64_t>(std::max(a.y, b.y) + reach, std::min<LONG>(kRasterLimit, limit.bottom - 1)));
  const int left = static_cast<int>(std::max<std::int64_t>(std::min(a.x, b.x) - reach, std::max<LONG>(-kRasterLimit, limit.left)));
  const int right = static_cast<int>(std::min<std::int64_t>(std::max(a.x, b.x) + reach, std::min<LONG>(kRasterLimit, limit.right - 1)));
  if (length == 0) {
    // A dot: the pixels whose centres lie in the disc, one run per row, the same shape
    // wherever it stands.
    for (const Span& s : DotShape(width)) {
      const int y = a.y + s.y;
      if (y < top || y > bottom) continue;
      const int x0 = std::max(left, a.x + s.x0), x1 = std::min(right + 1, a.x + s.x1);
      if (x0 < x1) span(Span{y, x0, x1});
    }
    return;
  }
  if (left > right) return;
  // Whether the pixel's centre lies in the pen's band.
  auto in = [&](int x, int y) {
    const double px = x + 0.5 - ax, py = y + 0.5 - ay;
    const double along = (px * vx + py * vy) / length;  // from a towards b
    if (endCap == PS_ENDCAP_ROUND) {
      const double t = std::clamp(along, 0.0, length);
      const double ex = px - vx * t / length, ey = py - vy * t / length;
      return ex * ex + ey * ey <= half * half;
    }
    const double across = std::abs(px * vy - py * vx) / length;
    return along >= -extend && along <= length + extend && across <= half;
  };
  // The band is convex, so each row's pixels are one run: its ends are worked out from the
  // band's edges and then settled by the test above, pixel by pixel.
  double lo = 0, hi = 0;
  auto cut = [&](double k, double c, double from, double to) {  // from <= k * px + c <= to
    if (k == 0) {
      if (c < from || c > to) lo = 1, hi = 0;
      return;
    }
    double p0 = (from - c) / k, p1 = (to - c) / k;
    if (p0 > p1) std::swap(p0, p1);
    lo = std::max(lo, p0);
    hi = std::min(hi, p1);
  };
  auto disc = [&](double dx, double dy, double py, double* dlo, double* dhi) {  // around (dx, dy)
    const double rest = half * half - (py - dy) * (py - dy);
    if (rest < 0) return false;
    *dlo = dx - std::sqrt(rest);
    *dhi = dx + std::sqrt(rest);
    return true;
  };
  for (int y = top; y <= bottom; ++y) {
    const double py = y + 0.5 - ay;
    lo = -1e300;
    hi = 1e300;
    const double reachAlong = endCap == PS_ENDCAP_ROUND ? 0 : extend;
    cut(vx / length, py * vy / length, -reachAlong, length + reachAlong);
    cut(vy / length, -py * vx / length, -half, half);
    if (endCap == PS_ENDCAP_ROUND) {
      double dlo = 0, dhi = 0;
      for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{vx, vy}}) {
        if (!disc(dx, dy, py, &dlo, &dhi)) continue;
        if (lo > hi) {
          lo = dlo;
          hi = dhi;
        } else {
          lo = std::min(lo, dlo);
          hi = std::max(hi, dhi);
        }
      }
    }
    if (lo > hi) lo = hi = (lo + hi) / 2;  // nothing on the row, unless at the edge
    const double guess0 = std::clamp(std::ceil(lo - 0.5 + ax), double(left), double(right));
    const double guess1 = std::clamp(std::floor(hi - 0.5 + ax), double(left), double(right));
    int x0 = static_cast<int>(guess0), x1 = static_cast<int>(guess1);
    if (x0 > x1) x0 = x1 = (x0 + x1) / 2;
    while (x0 <= x1 && !in(x0, y)) ++x0;
    if (x0 > x1) {
      // The guessed ends hold none of the run: it lies just beside them or there is none.
      if (x1 + 1 <= right && in(x1 + 1, y)) {
        x0 = x1 = x1 + 1;
      } else if (static_cast<int>(guess0) - 1 >= left && in(static_cast<int>(guess0) - 1, y)) {
        x0 = x1 = static_cast<int>(guess0) - 1;
      } else {
        continue;
      }
    }
    while (x1 > x0 && !in(x1, y)) --x1;
    while (x0 > left && in(x0 - 1, y)) --x0;
    while (x1 < right && in(x1 + 1, y)) ++x1;
    span(Span{y, x0, x1 + 1});
  }
}

// The pixels of a one-pixel line from a towards b, without b, in drawing order.
std::vector<POINT> TraceLine(POINT a, POINT b);

class Painter {
 public:
  explicit Painter(const DeviceContext& dc);

  // Pixels x0 to x1 - 1 of row y, in the DC's coordinates.
  void Fill(int y, int x0, int x1, Pixel pixel);
  void Fill(const std::vector<Span>& spans, Pixel pixel);
  void Plot(int x, int y, Pixel pixel) { Fill(y, x, x + 1, pixel); }
  // Calls f(Pixel& target, int x, int y) for each visible pixel of the run.
  template <class F>
  void Apply(int y, int x0, int x1, F f);
  // Calls f(a, b) for each visible part a to b - 1 of the run.
  template <class F>
  void Visible(int y, int x0, int x1, F f);
  // Row y, indexed by the DC's x; only visible parts may be touched.
  Pixel* Row(int y) { return surface_->Row(y + oy_) + ox_; }
  const Surface* surface() const { return surface_; }
  // The pixels it may touch, in the DC's coordinates.
  const RECT& visible() const { return visible_; }

 private:
  Surface* surface_;
  int ox_, oy_;
  RECT visible_;  // in the DC's coordinates, within the surface
  const Region* clip_;
};

template <class F>
void Painter::Visible(int y, int x0, int x1, F f) {
  if (y < visible_.top || y >= visible_.bottom) return;
  if (x0 < visible_.left) x0 = visible_.left;
  if (x1 > visible_.right) x1 = visible_.right;
  if (x0 >= x1) return;
  if (!clip_) {
    f(x0, x1);
    return;
  }
  auto [first, last] = clip_->Row(y);
  for (const Span* s = first; s != last; ++s) {
    const int a = s->x0 > x0 ? s->x0 : x0, b = s->x1 < x1 ? s->x1 : x1;
    if (a < b) f(a, b);
  }
}

template <class F>
void Painter::Apply(int y, int x0, int x1, F f) {
  Visible(y, x0, x1, [&](int a, int b) {
    Pixel* row = surface_->Row(y + oy_) + ox_;
    for (int x = a; x < b; ++x) f(row[x], x, y);
  });
}

}  // namespace platform::gdi
