// Lines, shapes, rectangles, regions and pixels.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/ui/gdi/raster.h"

using namespace platform::gdi;

namespace {

// Pixels on and off along a cosmetic styled line, starting with on.
std::vector<int> DashPattern(int style) {
  // Runs alternate on and off and each list has an even length, so an even index still means "on"
  // after wrapping round. An empty list means a solid line.
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

// Draws with the DC's pen and carries the dash position from one Line to the next, so a pattern
// runs on round the corners of a figure. Use one Stroker for a whole figure; a new one starts the
// pattern again.
class Stroker {
 public:
  explicit Stroker(const DeviceContext& dc) : dc_(dc), painter_(dc) {}

  // Check this before width(), which reads the pen without a null test.
  bool visible() const { return dc_.pen && dc_.pen->style != PS_NULL; }
  int width() const { return dc_.pen->width; }

  void Line(POINT a, POINT b) {
    if (!visible()) return;
    const PenObject& pen = *dc_.pen;
    const Pixel color = TargetPixel(dc_, pen.color);
    // Pens wider than one pixel draw solid whatever their dash style.
    if (pen.width > 1) {
      // Run by run: a dot (a line to its own start) costs no allocation.
      ForEachWideLineSpan(a, b, pen.width, pen.endCap, painter_.visible(),
                          [&](const Span& s) { painter_.Fill(s.y, s.x0, s.x1, color); });
      return;
    }
    const std::vector<int> pattern = DashPattern(pen.style);
    const Pixel gap = TargetPixel(dc_, dc_.bkColor);
    for (const POINT& p : TraceLine(a, b)) {
      if (pattern.empty()) {
        painter_.Plot(p.x, p.y, color);
        continue;
      }
      const bool on = phase_ % 2 == 0;
      if (on) painter_.Plot(p.x, p.y, color);
      // Gaps are painted in the background colour only in OPAQUE mode; in TRANSPARENT mode they
      // leave the target as it is, but still advance the pattern.
      if (!on && dc_.bkMode == OPAQUE) painter_.Plot(p.x, p.y, gap);
      // With PS_DASH the 18th pixel brings step_ to 18, so the next pixel starts the gap of 6.
      if (++step_ >= pattern[phase_]) {
        step_ = 0;
        phase_ = (phase_ + 1) % static_cast<int>(pattern.size());
      }
    }
  }

  void Spans(const std::vector<Span>& spans) {
    if (visible()) painter_.Fill(spans, TargetPixel(dc_, dc_.pen->color));
  }

 private:
  const DeviceContext& dc_;
  Painter painter_;
  int phase_ = 0, step_ = 0;
};

void FillWithBrush(const DeviceContext& dc, const BrushObject* brush,
                   const std::vector<Span>& spans) {
  if (!brush || brush->hollow) return;
  Painter(dc).Fill(spans, TargetPixel(dc, brush->color));
}

std::vector<Span> RectSpans(int left, int top, int right, int bottom) {
  return Region::FromRect({left, top, right, bottom}).spans();
}

// The band of the pen around an ellipse outline: inside the box with PS_INSIDEFRAME, else
// centred half a pixel inside it.
void OutlineBand(const PenObject& pen, double* lo, double* hi) {
  // Offsets are relative to the box's ellipse, negative inside. A pen of width 1 gives -1 to 0;
  // width 3 gives -2 to 1, or -3 to 0 with PS_INSIDEFRAME.
  const double w = pen.width;
  const double centre = pen.style == PS_INSIDEFRAME ? -w / 2 : -0.5;
  *lo = centre - w / 2;
  *hi = centre + w / 2;
}

RECT Normalised(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

enum class Conic { kArc, kPie };

// Fills first and strokes over the fill. An arc gets only the outline between the two directions;
// a pie also gets the fill and the two radii.
BOOL DrawConic(HDC hdc, int left, int top, int right, int bottom, POINT start, POINT end,
               Conic kind) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  const RECT box = Normalised(left, top, right, bottom);
  // An empty box counts as success, and leaving here keeps a and b below from being zero divisors.
  if (box.right == box.left || box.bottom == box.top) return TRUE;
  const double cx = (box.left + static_cast<double>(box.right)) / 2;
  const double cy = (box.top + static_cast<double>(box.bottom)) / 2;
  const Sweep sweep = SweepOf(cx, cy, start, end);
  if (kind == Conic::kPie) {
    // The huge negative lower bound sets no inner limit, so the whole sector is filled.
    FillWithBrush(*dc, dc->brush, ScanEllipse(box, -1e300, 0, &sweep, Painter(*dc).visible()));
  }
  Stroker stroker(*dc);
  if (!stroker.visible()) return TRUE;
  double lo, hi;
  OutlineBand(*dc->pen, &lo, &hi);
  stroker.Spans(ScanEllipse(box, lo, hi, &sweep, Painter(*dc).visible()));
  if (kind == Conic::kPie) {
    const double a = (box.right - static_cast<double>(box.left)) / 2;
    const double b = (box.bottom - static_cast<double>(box.top)) / 2;
    const POINT centre{static_cast<LONG>(std::floor(cx)), static_cast<LONG>(std::floor(cy))};
    for (const POINT& towards : {start, end}) {
      const double dx = towards.x - cx, dy = towards.y - cy;
      // k is 1 on the ellipse and 2 twice as far out, so dividing by it brings the point onto the
      // ellipse. For box {0, 0, 100, 50} and point (150, 25), dx is 100, k is 2 and reach 0.99, so
      // the radius ends at x = floor(50 + 49.5) = 99, the box's last column.
      const double k = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
      // A point at the exact centre gives no direction, so its radius is left out.
      if (k == 0) continue;
      const double reach = 1 - 0.5 / std::max(a, b);  // onto the outline's centre
      const POINT on{static_cast<LONG>(std::floor(cx + dx / k * reach)),
                     static_cast<LONG>(std::floor(cy + dy / k * reach))};
      stroker.Line(centre, on);
    }
  }
  return TRUE;
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  dc->position = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !position) return FALSE;
  *position = dc->position;
  return TRUE;
}

// The position moves even when the pen draws nothing. Each call makes its own Stroker, so a dash
// pattern starts afresh, unlike in Polyline.
BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  Stroker(*dc).Line(dc->position, {x, y});
  dc->position = {x, y};
  return TRUE;
}

// Neither uses nor moves the current position.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  Stroker stroker(*dc);
  for (int i = 0; i + 1 < count; ++i) stroker.Line(points[i], points[i + 1]);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  FillWithBrush(*dc, dc->brush, ScanPolygon(points, count, dc->polyFillMode));
  Stroker stroker(*dc);
  // The modulo closes the figure: the last edge runs from the last point back to the first.
  for (int i = 0; i < count; ++i) stroker.Line(points[i], points[(i + 1) % count]);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  RECT r = Normalised(left, top, right, bottom);
  Stroker stroker(*dc);
  if (!stroker.visible()) {
    // Without a pen the filled area is one pixel narrower and lower, as on Windows.
    FillWithBrush(*dc, dc->brush, RectSpans(r.left, r.top, r.right - 1, r.bottom - 1));
    return TRUE;
  }
  const int w = stroker.width();
  if (w > 1 && dc->pen->style == PS_INSIDEFRAME) {
    // Moves the stroke's centre line in by half the pen width, as a wide line spreads to both
    // sides of it: with width 4, {0, 0, 100, 100} becomes {2, 2, 98, 98}.
    r = {r.left + w / 2, r.top + w / 2, r.right - w / 2, r.bottom - w / 2};
  }
  // The border pixels are left to the pen; a wide stroke, drawn afterwards, also covers part of
  // this fill.
  FillWithBrush(*dc, dc->brush, RectSpans(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
  const POINT corners[4] = {{r.left, r.top},
                            {r.right - 1, r.top},
                            {r.right - 1, r.bottom - 1},
                            {r.left, r.bottom - 1}};
  // In a box one pixel thick the corners coincide: {5, 5, 6, 9} gives (5, 5) twice and (5, 8)
  // twice. The strip is filled directly instead, solid for any pen style.
  if (w == 1 && (r.right - r.left == 1 || r.bottom - r.top == 1)) {
    stroker.Spans(RectSpans(r.left, r.top, r.right, r.bottom));
    return TRUE;
  }
  for (int i = 0; i < 4; ++i) stroker.Line(corners[i], corners[(i + 1) % 4]);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  const RECT box = Normalised(left, top, right, bottom);
  FillWithBrush(*dc, dc->brush, ScanEllipse(box, -1e300, 0, nullptr, Painter(*dc).visible()));
  Stroker stroker(*dc);
  if (stroker.visible()) {
    double lo, hi;
    OutlineBand(*dc->pen, &lo, &hi);
    stroker.Spans(ScanEllipse(box, lo, hi, nullptr, Painter(*dc).visible()));
  }
  return TRUE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) {
  return DrawConic(hdc, left, top, right, bottom, {xStart, yStart}, {xEnd, yEnd}, Conic::kArc);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) {
  return DrawConic(hdc, left, top, right, bottom, {xStart, yStart}, {xEnd, yEnd}, Conic::kPie);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  const RECT& v = dc->visible;
  const int sx = x + dc->origin.x, sy = y + dc->origin.y;
  // Both tests are needed, since the visible rectangle of a surface DC comes from its creator and
  // may reach past the surface. The clip is not consulted.
  if (sx < v.left || sy < v.top || sx >= v.right || sy >= v.bottom || !dc->surface->Contains(sx, sy)) {
    return CLR_INVALID;
  }
  return ColorOf(dc->surface->At(sx, sy));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Painter(*dc).Plot(x, y, TargetPixel(*dc, color));
  // Reading back returns the colour really stored, black or white on a monochrome bitmap, and
  // CLR_INVALID for a point outside the visible area.
  return GetPixel(hdc, x, y);
}

// Regions.
namespace {

HRGN NewRegion(Region region) {
  auto object = std::make_unique<RegionObject>();
  object->region = std::move(region);
  return static_cast<HRGN>(Register(std::move(object)));
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region::FromRect(Normalised(left, top, right, bottom)));
}
HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}
HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
  if (!points || count < 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
  return NewRegion(Region::FromSpans(ScanPolygon(points, count, mode)));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  RegionObject* d = FindRegion(dest);
  RegionObject* ra = FindRegion(a);
  // The range test relies on the modes being consecutive, from RGN_AND = 1 to RGN_COPY = 5.
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->region = ra->region;
  } else {
    // Looked up only here, so a copy may pass null for b. The result is worked out before it is
    // assigned, so dest may also be a source.
    RegionObject* rb = FindRegion(b);
    if (!rb) return ERROR;
    d->region = ra->region.Combine(rb->region, mode);
  }
  return d->region.Complexity();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObject* r = FindRegion(rgn);
  if (!r) return ERROR;
  // Changes the region in place; a DC that selected it earlier keeps its own copy, unmoved.
  r->region.Offset(dx, dy);
  return r->region.Complexity();
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  RegionObject* r = FindRegion(rgn);
  if (!r || !box) return ERROR;
  *box = r->region.Box();
  return r->region.Complexity();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* r = FindRegion(rgn);
  return r && r->region.Contains(x, y);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DeviceContext* dc = FindDC(hdc);
  RegionObject* r = FindRegion(rgn);
  BrushObject* b = FindBrush(brush);
  if (!dc || !r || !b) return FALSE;
  // Uses the brush passed in, not the DC's. A hollow one paints nothing and the call still
  // succeeds.
  FillWithBrush(*dc, b, r->region.spans());
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  DeviceContext* dc = FindDC(hdc);
  RegionObject* r = FindRegion(rgn);
  BrushObject* b = FindBrush(brush);
  if (!dc || !r || !b || width < 0 || height < 0) return FALSE;
  Region inner = r->region;
  // Keeps the pixels that stay in the region under all four shifts; the frame is the rest. For a
  // 10 x 10 square with width 2 and height 1, the inner part spans x 2 to 8 and y 1 to 9, leaving
  // 100 - 48 = 52 pixels.
  for (const auto& [dx, dy] : {std::pair{width, 0}, {-width, 0}, {0, height}, {0, -height}}) {
    Region shifted = r->region;
    shifted.Offset(dx, dy);
    inner = inner.Combine(shifted, RGN_AND);
  }
  FillWithBrush(*dc, b, r->region.Combine(inner, RGN_DIFF).spans());
  return TRUE;
}
