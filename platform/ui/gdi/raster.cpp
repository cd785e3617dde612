/*
 * Turns shapes into pixels. The scan functions reduce polygons, ellipses and pen dots to spans,
 * each one row y with x0 included and x1 excluded, and TraceLine lists the points of a thin line.
 * A pixel belongs to a polygon or ellipse by where its centre lies. Painter then fills spans on a
 * DC's surface, shifting by the DC's origin and keeping to its visible area. Coordinates are
 * limited to kLimit so that huge shapes neither overflow nor loop for long.
 */
#include "platform/ui/gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::gdi {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The first pixel whose centre is at or after the continuous coordinate v.
int FirstCentreAtOrAfter(double v) { return static_cast<int>(std::ceil(v - 0.5)); }

constexpr int kLimit = kRasterLimit;

}  // namespace

std::vector<Span> ScanPolygon(const POINT* points, int count, int mode) {
  if (!points || count < 3) return {};
  std::vector<PointD> exact;
  for (int i = 0; i < count; ++i) exact.push_back({double(points[i].x), double(points[i].y)});
  return ScanPolygon(exact, mode);
}

std::vector<Span> ScanPolygon(const std::vector<PointD>& points, int mode) {
  std::vector<Span> spans;
  const std::size_t count = points.size();
  if (count < 3) return spans;
  double top = points[0].y, bottom = points[0].y;
  for (const PointD& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return spans;
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Clamped while still a double, because converting an out-of-range value to int is undefined.
  const int first = static_cast<int>(std::max(std::floor(top), -double(kLimit)));
  const int last = static_cast<int>(std::min(std::ceil(bottom), double(kLimit)));
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  for (int y = first; y < last; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const PointD& p = points[i];
      const PointD& q = points[(i + 1) % count];
      if (p.y == q.y) continue;
      const bool down = q.y > p.y;
      const double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
      // The upper end counts and the lower does not, so a vertex lying exactly on yc is crossed
      // once where two edges continue downwards, not twice. Horizontal edges were skipped above,
      // which also keeps the division below from hitting zero.
      if (yc < y0 || yc >= y1) continue;
      const double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
      crossings.push_back({x, down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].direction;
      // For two nested squares drawn in the same direction the winding runs 1, 2, 1, so WINDING
      // fills all three stretches; otherwise every second stretch is filled and the middle stays
      // open.
      const bool inside = mode == WINDING ? winding != 0 : i % 2 == 0;
      if (!inside) continue;
      // Crossings at 0 and 4 give pixels 0 to 3. Neighbouring shapes that share an edge therefore
      // neither overlap nor leave a gap.
      const int x0 = FirstCentreAtOrAfter(std::max(crossings[i].x, -double(kLimit)));
      const int x1 = FirstCentreAtOrAfter(std::min(crossings[i + 1].x, double(kLimit)));
      if (x0 < x1) spans.push_back({y, x0, x1});
    }
  }
  return spans;
}

Sweep SweepOf(double cx, double cy, POINT start, POINT end) {
  // y grows downwards on screen, so it is negated to make angles run counter-clockwise as seen.
  const double a = std::atan2(-(start.y - cy), start.x - cx);
  const double b = std::atan2(-(end.y - cy), end.x - cx);
  // b - a can be as low as minus one turn; adding two turns keeps fmod's result from being
  // negative. From the right to the top gives a quarter turn.
  double extent = std::fmod(b - a + 2 * kTwoPi, kTwoPi);
  // Start and end on the same ray mean the whole ellipse, not an empty arc.
  if (extent <= 1e-12) extent = kTwoPi;
  return {a, extent};
}

namespace {

bool InSweep(const Sweep& sweep, double dx, double dy) {
  if (sweep.extent >= kTwoPi || (dx == 0 && dy == 0)) return true;
  const double angle = std::atan2(-dy, dx);
  return std::fmod(angle - sweep.start + 2 * kTwoPi, kTwoPi) <= sweep.extent;
}

}  // namespace

// Keeps the pixels whose signed distance from the outline, negative inside, is in [lo, hi). In a
// box from 0 to 10, pixel (9, 5) has r of about 4.53 and the outline lies at 5, so d is about
// -0.47: inside a band from -1 to 0. A null sweep means all directions.
std::vector<Span> ScanEllipse(const RECT& box, double lo, double hi, const Sweep* sweep,
                              const RECT& limit) {
  std::vector<Span> spans;
  if (box.right <= box.left || box.bottom <= box.top) return spans;
  const double cx = (box.left + static_cast<double>(box.right)) / 2;
  const double cy = (box.top + static_cast<double>(box.bottom)) / 2;
  const double a = (box.right - static_cast<double>(box.left)) / 2;
  const double b = (box.bottom - static_cast<double>(box.top)) / 2;
  // Widens the scan for bands that reach outside the box: hi = 1.5 gives 3 pixels on each side.
  const int reach = static_cast<int>(std::ceil(std::max(hi, 0.0))) + 1;
  const int top = std::max<LONG>(std::max<LONG>(box.top - reach, -kLimit), limit.top);
  const int bottom = std::min<LONG>(std::min<LONG>(box.bottom + reach, kLimit), limit.bottom);
  const int left = std::max<LONG>(std::max<LONG>(box.left - reach, -kLimit), limit.left);
  const int right = std::min<LONG>(std::min<LONG>(box.right + reach, kLimit), limit.right);
  for (int y = top; y < bottom; ++y) {
    int runStart = 0;
    bool inRun = false;
    // Goes one step past the last column, where in stays false, so that a run touching the right
    // edge is closed.
    for (int x = left; x <= right; ++x) {
      bool in = false;
      if (x < right) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double k = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
        const double r = std::sqrt(dx * dx + dy * dy);
        // The distance from the outline along the ray through the centre.
        const double d = k > 0 ? r - r / k : -std::min(a, b);
        in = d >= lo && d < hi && (!sweep || InSweep(*sweep, dx, dy));
      }
      if (in && !inRun) {
        runStart = x;
        inRun = true;
      } else if (!in && inRun) {
        spans.push_back({y, runStart, x});
        inRun = false;
      }
    }
  }
  return spans;
}

namespace {

std::vector<Span> MakeDot(int width) {
  std::vector<Span> shape;
  const double half = width / 2.0;
  // Odd widths centre on the middle of pixel 0, even ones on its corner. Width 3 covers -1 to 1 on
  // row 0, width 2 covers -1 and 0, and width 0 gives no spans.
  const double c = width % 2 ? 0.5 : 0.0;
  for (int y = -(width + 1); y <= width + 1; ++y) {
    const double py = y + 0.5 - c;
    const double rest = half * half - py * py;
    if (rest < 0) continue;
    const double dx = std::sqrt(rest);
    const int x0 = static_cast<int>(std::ceil(c - dx - 0.5));
    const int x1 = static_cast<int>(std::floor(c + dx - 0.5)) + 1;
    if (x0 < x1) shape.push_back(Span{y, x0, x1});
  }
  return shape;
}

}  // namespace

const std::vector<Span>& DotShape(int width) {
  constexpr int kMade = 64;  // the widths made once for every thread
  static const std::vector<Span>* const made = [] {
    auto* shapes = new std::vector<Span>[kMade];
    for (int w = 0; w < kMade; ++w) shapes[w] = MakeDot(w);
    return shapes;
  }();
  if (width >= 0 && width < kMade) return made[width];
  thread_local std::vector<Span> wider;
  // The returned reference for such a width is overwritten by the thread's next call outside the
  // table, so it must not be kept. Those from the table stay valid.
  wider = MakeDot(width);
  return wider;
}

// Bresenham's line in 64-bit steps, with a included and b left out, so joined segments do not
// repeat their corners. From (0, 0) to (3, 1) it gives (0, 0), (1, 0), (2, 1). Equal ends, or a
// line longer than 4 * kLimit on either axis, give no points.
std::vector<POINT> TraceLine(POINT a, POINT b) {
  std::vector<POINT> points;
  const std::int64_t dx = std::abs(static_cast<std::int64_t>(b.x) - a.x);
  const std::int64_t dy = std::abs(static_cast<std::int64_t>(b.y) - a.y);
  if (std::max(dx, dy) > 4 * kLimit) return points;
  const int sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
  std::int64_t error = dx - dy;
  POINT p = a;
  while (p.x != b.x || p.y != b.y) {
    points.push_back(p);
    const std::int64_t e2 = 2 * error;
    if (e2 > -dy) {
      error -= dy;
      p.x += sx;
    }
    if (e2 < dx) {
      error += dx;
      p.y += sy;
    }
  }
  return points;
}

Painter::Painter(const DeviceContext& dc)
    : surface_(dc.surface), ox_(dc.origin.x), oy_(dc.origin.y), clip_(dc.clip ? &*dc.clip : nullptr) {
  RECT v = dc.visible;
  // Without a surface the visible area is empty. clip_ points into the DC, which must outlive the
  // painter.
  if (!surface_) v = {0, 0, 0, 0};
  v.left = std::max<LONG>(v.left, 0);
  v.top = std::max<LONG>(v.top, 0);
  if (surface_) {
    v.right = std::min<LONG>(v.right, surface_->width());
    v.bottom = std::min<LONG>(v.bottom, surface_->height());
  }
  // Stored relative to the origin, as callers pass their coordinates: with an origin of 10, device
  // columns 0 to 100 become -10 to 90.
  visible_ = {v.left - ox_, v.top - oy_, v.right - ox_, v.bottom - oy_};
}

void Painter::Fill(int y, int x0, int x1, Pixel pixel) {
  Visible(y, x0, x1, [&](int a, int b) {
    // Shifting the row pointer by the origin lets a and b index it directly in the caller's
    // coordinates.
    Pixel* row = surface_->Row(y + oy_) + ox_;
    std::fill(row + a, row + b, pixel);
  });
}

void Painter::Fill(const std::vector<Span>& spans, Pixel pixel) {
  for (const Span& s : spans) Fill(s.y, s.x0, s.x1, pixel);
}

}  // namespace platform::gdi
