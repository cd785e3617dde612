// The rasteriser: shapes as runs of pixels (pure geometry, see the rules in wingdi.h) and the
// painter that writes runs through a DC's visible rectangle and clip region.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // A dot: the pixels whose centres lie in the disc, one run per row.
    for (int y = top; y <= bottom; ++y) {
      const double py = y + 0.5 - ay;
      const double rest = half * half - py * py;
      if (rest < 0) continue;
      const double dx = std::sqrt(rest);
      const int x0 = std::max(left, static_cast<int>(std::ceil(ax - dx - 0.5)));
      const int x1 = std::min(right + 1, static_cast<int>(std::floor(ax + dx - 0.5)) + 1);
      if (x0 < x1) span(Span{y, x0, x1});
    }
    return;
  }
  for (int y = top; y <= bottom; ++y) {
    int runStart = 0;
    bool inRun = false;
    for (int x = left; x <= right + 1; ++x) {
      bool in = false;
      if (x <= right) {
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        const double along = (px * vx + py * vy) / length;  // from a towards b
        const double across = std::abs(px * vy - py * vx) / length;
        if (endCap == PS_ENDCAP_ROUND) {
          const double t = std::clamp(along, 0.0, length);
          const double ex = px - vx * t / length, ey = py - vy * t / length;
          in = ex * ex + ey * ey <= half * half;
        } else {
          in = along >= -extend && along <= length + extend && across <= half;
        }
      }
      if (in && !inRun) {
        runStart = x;
        inRun = true;
      } else if (!in && inRun) {
        span(Span{y, runStart, x});
        inRun = false;
      }
    }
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
