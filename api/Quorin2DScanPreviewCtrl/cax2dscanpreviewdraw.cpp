// How CAX2DScanPreviewCtrl turns its state into pixels: the back buffer's layout, the
// throttled paint with its redraw timer, erasing the bands beside the buffer and the render.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "api/Quorin2DScanPreviewCtrl/cax2dscanpreviewctrl.h"
#include "platform/time/clock.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

constexpr COLORREF kFrameLineColor = 0xC0C0C0;
constexpr COLORREF kFrameLineHighlightedColor = 0x606060;
constexpr COLORREF kQuadrantColor = 0x6060FF;
constexpr COLORREF kBarEmptyColor = 0x404040;
// COLORREF holds blue, green, red from the high byte down, so these are green, orange (red 255,
// green 196) and red.
constexpr COLORREF kBarLowColor = 0x00FF00;
constexpr COLORREF kBarMiddleColor = 0x00C4FF;
constexpr COLORREF kBarHighColor = 0x0000FF;
// GDI+ puts alpha first: this is black at 96 of 255, about 38 percent opaque.
constexpr Gdiplus::ARGB kRegionShading = 0x60000000;
constexpr int kDotWidth = 3;
constexpr int kPolygonOutlineWidth = 2;
constexpr int kMinIconSide = 16;

// Pixel coordinates beyond this are not drawn: they stay far from int's range in every later
// sum.
constexpr double kPixelLimit = 1 << 28;

// The pixel coordinate of v (truncated); false when v is not a number or too far out to draw.
bool ToPixel(double v, LONG* pixel) {
  // Written as a negated range test so that a value that is not a number fails too, before it
  // reaches the cast.
  if (!(v > -kPixelLimit && v < kPixelLimit)) return false;
  *pixel = static_cast<LONG>(v);
  return true;
}

// v truncated and held within the drawable range (0 for not a number).
int Truncated(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Rounds towards minus infinity, where plain division rounds towards zero: 15 gives 0, -1 gives -1
// and -17 gives -2. Otherwise the levels from -15 to 15 would all share one value.
int FloorDiv16(int q) { return q >= 0 ? q / 16 : -((15 - q) / 16); }

// The base caps every component. Level 127 with base 255 gives red 127, green 7 + 240 = 247 and
// blue 255; with base 200 it gives 72, 192 and 200. From 255 up the dot is pure red, so saturated
// points stand out.
COLORREF DotColor(int q, int base) {
  if (q >= 255) return RGB(base, 0, 0);
  const int red = std::max(0, base + q - 255);
  const int green = std::clamp(FloorDiv16(q) + base - 15, 0, 255);
  return RGB(red, green, base);
}

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Outline(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The buffer's place centred in the bounds.
RECT Centred(const RECT& bounds, int width, int height) {
  const LONG left = bounds.left + (bounds.right - bounds.left - width) / 2;
  const LONG top = bounds.top + (bounds.bottom - bounds.top - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

bool CAX2DScanPreviewCtrl::UpdateLayout(int boundsWidth, int boundsHeight, HDC reference) {
  LONG margin = 0;
  bool bar = false, keep = false;
  double fovWidth = 0, fovHeight = 0;
  {
    Guard guard(m_lock);
    margin = m_margins;
    bar = m_displayQualityBar != VARIANT_FALSE;
    keep = m_keepProportions != VARIANT_FALSE;
    fovWidth = m_fovWidth;
    fovHeight = m_fovHeight;
  }
  Layout layout;
  layout.margin = margin;
  // The sums are 64-bit because the margin may be any non-negative LONG, and twice a large one
  // would overflow 32 bits.
  const std::int64_t w = std::max(boundsWidth, 0), h = std::max(boundsHeight, 0);
  std::int64_t barWidth = 0;
  if (bar) {
    barWidth = std::int64_t{GetSystemMetrics(SM_CXVSCROLL)} + margin;
    if (barWidth >= w) barWidth = 0;
  }
  // Example with bounds of 420 x 300, margin 8, a scroll bar width of 17 and a square plane: the
  // bar takes 25, leaving d = 379 and e = 284. As e / d is below 1, d becomes 284. The buffer is
  // then 325 x 300, the area spans columns 0 to 300 and the bar 300 to 317.
  std::int64_t d = w - 2 * std::int64_t{margin} - barWidth;
  std::int64_t e = h - 2 * std::int64_t{margin};
  // Without room for a drawing there is no buffer: the bounds show the frame colour only.
  if (w > 0 && h > 0 && d > 0 && e > 0) {
    if (keep) {
      // Room that is too tall for the plane gives up height, otherwise it gives up width. One
      // direction thus keeps its full extent, which is why FillBands needs bands on one pair of
      // sides only.
      if (static_cast<double>(e) / static_cast<double>(d) > fovHeight / fovWidth) {
        e = std::clamp<std::int64_t>(Truncated(fovHeight * static_cast<double>(d) / fovWidth), 0, e);
      } else {
        d = std::clamp<std::int64_t>(Truncated(fovWidth * static_cast<double>(e) / fovHeight), 0, d);
      }
    }
    layout.width = static_cast<int>(d + 2 * margin + barWidth);
    layout.height = static_cast<int>(e + 2 * margin);
    layout.bar.top = margin;
    layout.bar.bottom = static_cast<LONG>(e + margin);
    if (bar && barWidth > 0) {
      layout.bar.left = static_cast<LONG>(layout.width - barWidth);
      layout.bar.right = layout.width - margin;
    } else {
      layout.bar.left = layout.bar.right = layout.width;
    }
    layout.area = {0, 0, layout.bar.left, layout.height};
  }
  const bool changed = layout.width != m_layout.width || layout.height != m_layout.height;
  m_layout = layout;
  if (changed) {
    if (m_buffer) DeleteObject(m_buffer);
    m_buffer = nullptr;
    if (layout.width > 0 && layout.height > 0) {
      // The bitmap follows the target DC; made from a fresh memory DC it would be monochrome.
      m_buffer = CreateCompatibleBitmap(reference, layout.width, layout.height);
    }
  }
  return changed;
}

void CAX2DScanPreviewCtrl::FillBands(HDC dc, const RECT& bounds) const {
  const COLORREF color = m_frameColor.load();
  const RECT buffer = Centred(bounds, m_layout.width, m_layout.height);
  // Equal left edges mean the bands lie above and below, otherwise at the sides. Without a buffer
  // the centred rectangle is empty, so the two fills meet in the middle and cover the whole
  // bounds.
  if (buffer.left == bounds.left) {
    FillWith(dc, {bounds.left, bounds.top, bounds.right, buffer.top}, color);
    FillWith(dc, {bounds.left, buffer.bottom, bounds.right, bounds.bottom}, color);
  } else {
    FillWith(dc, {bounds.left, bounds.top, buffer.left, bounds.bottom}, color);
    FillWith(dc, {buffer.right, bounds.top, bounds.right, bounds.bottom}, color);
  }
}

void CAX2DScanPreviewCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  if (!dc) return;
  const DWORD now = GetTickCount();
  if (m_painted) {
    // Unsigned differences taken both ways stay right when the tick count wraps. After a paint at
    // 100, one at 132 draws nothing and one at 133 does. A skipped paint leaves m_changes raised
    // for the next.
    const DWORD ahead = now - m_lastPaint, behind = m_lastPaint - now;
    if (std::min(ahead, behind) <= kPaintThrottle) return;
  }
  m_lastPaint = now;
  m_painted = true;
  // Tried again at each later paint until SetTimer succeeds. The timer also brings back a paint
  // that the throttle dropped.
  if (!m_timerStarted && GetSafeHwnd()) {
    m_timerStarted = SetTimer(GetSafeHwnd(), kRedrawTimer, kRedrawPeriod, nullptr) != 0;
  }

  const bool changed = UpdateLayout(bounds.right - bounds.left, bounds.bottom - bounds.top, dc);
  // Cleared before rendering, so a change made while Render runs or later raises it again for the
  // next paint. Clearing it afterwards would lose that change.
  const bool counted = m_changes.exchange(0) != 0;
  if (m_buffer) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, m_buffer);
    if (changed || counted) Render(memory);
    const RECT place = Centred(bounds, m_layout.width, m_layout.height);
    RECT part = place;
    if (!IsRectEmpty(&invalid)) IntersectRect(&part, &place, &invalid);
    if (!IsRectEmpty(&part)) {
      // The source is counted from the buffer's own corner: with place.left at 47 and part.left at
      // 60, copying starts at column 13.
      BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, memory,
             part.left - place.left, part.top - place.top, SRCCOPY);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  // A new size moves the bands, and this paint may have come without an erase.
  if (changed) FillBands(dc, bounds);
}

// Holds the lock from start to end, so the plane, arrays, polygons and icons drawn belong to one
// state. The steps run from back to front, each covering what came before.
void CAX2DScanPreviewCtrl::Render(HDC memory) {
  Guard guard(m_lock);
  const Layout& layout = m_layout;
  if (layout.width <= 0 || layout.height <= 0) return;

  // 1. The frame colour everywhere.
  {
    HBRUSH brush = CreateSolidBrush(m_frameColor.load());
    HGDIOBJ previous = SelectObject(memory, brush);
    PatBlt(memory, 0, 0, layout.width, layout.height, PATCOPY);
    SelectObject(memory, previous);
    DeleteObject(brush);
  }

  // 2. Scale and frame; 3. the mapping.
  const LONG m = layout.margin;
  const double d = layout.area.right - layout.area.left - 2.0 * m;
  const double e = layout.area.bottom - layout.area.top - 2.0 * m;
  double scaleX = 0, scaleY = 0;
  RECT frame{m, m, m, m};
  // Makes the same choice as UpdateLayout but with the plane as it is now: a setter may have
  // changed it since the layout was computed, and the frame must still fit the area.
  if (m_keepProportions) {
    if (e / d > m_fovHeight / m_fovWidth) {
      scaleX = scaleY = d / m_fovWidth;
      frame.right = m + Truncated(d);
      frame.bottom = m + Truncated(m_fovHeight * scaleX);
    } else {
      scaleX = scaleY = e / m_fovHeight;
      frame.right = m + Truncated(m_fovWidth * scaleX);
      frame.bottom = m + Truncated(e);
    }
  } else {
    scaleX = d / m_fovWidth;
    scaleY = e / m_fovHeight;
    frame.right = m + Truncated(d);
    frame.bottom = m + Truncated(e);
  }
  const POINT centre{(layout.area.left + layout.area.right) / 2,
                     (layout.area.top + layout.area.bottom) / 2};
  // Plane y grows upwards and pixel y downwards, hence the subtraction. With scale 2, offset -10
  // and centre.x 108, x = 10 lands on 108 and x = 60 on 208.
  const auto map = [&](double x, double y, POINT* pixel) {
    return ToPixel((x + m_offsetX) * scaleX + centre.x, &pixel->x) &&
           ToPixel(centre.y - (y + m_offsetY) * scaleY, &pixel->y);
  };

  {
    // 4. GDI+ drawing is clipped to the frame.
    Gdiplus::Graphics graphics(memory);
    graphics.SetClip(Gdiplus::Rect(frame.left, frame.top, frame.right - frame.left,
                                   frame.bottom - frame.top));

    // 5. The background picture at its own size, centred.
    if (m_displayBackgroundImage && m_backgroundPicture.m_pBitmap) {
      Gdiplus::Bitmap* picture = m_backgroundPicture.m_pBitmap;
      const INT width = static_cast<INT>(picture->GetWidth());
      const INT height = static_cast<INT>(picture->GetHeight());
      graphics.DrawImage(picture, centre.x - static_cast<INT>(width * 0.5),
                         centre.y - static_cast<INT>(height * 0.5), width, height);
    }

    // 6. The region of interest in pixels, and its band.
    const int vertices = m_region.GetSize();
    m_regionPixels.clear();
    m_regionPoints.clear();
    bool regionDrawable = true;
    double mean = 0;
    for (int i = 0; i < vertices; ++i) {
      POINT pixel{};
      // A single vertex that cannot be mapped rules out the region's shading and also the user
      // polygons, which are clipped to the region.
      regionDrawable = map(m_region[i].x, m_region[i].y, &pixel) && regionDrawable;
      m_regionPixels.push_back(pixel);
      m_regionPoints.emplace_back(static_cast<Gdiplus::REAL>((m_region[i].x + m_offsetX) * scaleX + centre.x),
                                  static_cast<Gdiplus::REAL>(centre.y - (m_region[i].y + m_offsetY) * scaleY));
      mean += m_region[i].y / vertices;
    }
    // The band lies between the vertices nearest to the mean from below and from above. For y of
    // -20, -20, 30 and 30 the mean is 5, low is -20 and high is 30, so the height is 50 and the
    // middle 5.
    double low = -HUGE_VAL, high = HUGE_VAL;
    for (int i = 0; i < vertices; ++i) {
      const double y = m_region[i].y;
      if (y <= mean) low = std::max(low, y);
      if (y >= mean) high = std::min(high, y);
    }
    // All vertices on one side of a rounded mean: the band's edge is the nearest vertex.
    if (vertices > 0 && low == -HUGE_VAL) low = high;
    if (vertices > 0 && high == HUGE_VAL) high = low;
    const double bandHeight = high - low;
    const double bandMiddle = (high + low) / 2;

    // 7. The user polygons, inside the region only.
    if (m_displayUserPolygons && vertices > 0 && regionDrawable) {
      HRGN clip = CreatePolygonRgn(m_regionPixels.data(), vertices, ALTERNATE);
      SelectClipRgn(memory, clip);
      for (const auto& polygon : m_polygons) {
        const int count = polygon->vertices.GetSize();
        // An empty polygon must stop here, as the outline below starts from element 0.
        if (count == 0) continue;
        m_polygonPixels.clear();
        bool drawable = true;
        for (int i = 0; i < count; ++i) {
          const Position2D& v = polygon->vertices[i];
          POINT pixel{};
          // In a band from -20 to 30, a polygon y of 1 becomes 25 + 5 = 30, the upper edge, and -1
          // becomes -20, the lower. x uses the same unit but is counted from the plane's origin,
          // not from the region's middle.
          drawable = ToPixel((v.x * 0.5 * bandHeight + m_offsetX) * scaleX + centre.x, &pixel.x) &&
                     ToPixel(centre.y - (v.y * 0.5 * bandHeight + bandMiddle + m_offsetY) * scaleY, &pixel.y) &&
                     drawable;
          m_polygonPixels.push_back(pixel);
        }
        if (!drawable) continue;
        if (polygon->filled) {
          HRGN area = CreatePolygonRgn(m_polygonPixels.data(), count, ALTERNATE);
          HBRUSH brush = CreateSolidBrush(polygon->fillColor);
          FillRgn(memory, area, brush);
          DeleteObject(brush);
          DeleteObject(area);
        }
        HPEN pen = CreatePen(PS_SOLID, kPolygonOutlineWidth, polygon->borderColor);
        HGDIOBJ previous = SelectObject(memory, pen);
        MoveToEx(memory, m_polygonPixels[0].x, m_polygonPixels[0].y, nullptr);
        for (int i = 1; i < count; ++i) LineTo(memory, m_polygonPixels[i].x, m_polygonPixels[i].y);
        if (polygon->closed) LineTo(memory, m_polygonPixels[0].x, m_polygonPixels[0].y);
        SelectObject(memory, previous);
        DeleteObject(pen);
      }
      // Without lifting the clip, the frame, crosshair and dots drawn later through this DC would
      // be cut to the region.
      SelectClipRgn(memory, nullptr);
      DeleteObject(clip);
    }

    // 8. The region's shading.
    if (m_displayRegionOfInterest && vertices > 0 && regionDrawable) {
      Gdiplus::SolidBrush shading{Gdiplus::Color(kRegionShading)};
      graphics.FillPolygon(&shading, m_regionPoints.data(), vertices, Gdiplus::FillModeAlternate);
    }

    // 9. The field of view's frame and crosshair; 10. the highlighted quadrant.
    const bool highlight = m_highlightFovArea >= 0 && m_highlightFovArea <= 3;
    if (m_displayFieldOfView) {
      SetMapMode(memory, MM_TEXT);
      const COLORREF color = highlight ? kFrameLineHighlightedColor : kFrameLineColor;
      Outline(memory, frame, color);
      HPEN pen = CreatePen(PS_SOLID, 1, color);
      HGDIOBJ previous = SelectObject(memory, pen);
      MoveToEx(memory, centre.x, frame.top, nullptr);
      LineTo(memory, centre.x, frame.bottom);
      MoveToEx(memory, frame.left, centre.y, nullptr);
      LineTo(memory, frame.right, centre.y);
      SelectObject(memory, previous);
      DeleteObject(pen);
    }
    // Drawn even when the frame itself is switched off. The quadrants are numbered clockwise from
    // the upper left.
    if (highlight) {
      RECT quadrant{};
      switch (m_highlightFovArea) {
        case 0: quadrant = {frame.left, frame.top, centre.x + 1, centre.y + 1}; break;
        case 1: quadrant = {centre.x, frame.top, frame.right, centre.y + 1}; break;
        case 2: quadrant = {centre.x, centre.y, frame.right, frame.bottom}; break;
        default: quadrant = {frame.left, centre.y + 1, centre.x, frame.bottom}; break;
      }
      Outline(memory, quadrant, kQuadrantColor);
    }

    // 11. The scan points as dots, one pen per colour.
    if (m_displayScanPoints) {
      // Dots are darker while there is no valid field of view from a cycle.
      const int base = m_fovValid ? 255 : 200;
      HGDIOBJ original = nullptr;
      int selected = -1;
      for (int i = 0; i < m_points.GetSize(); ++i) {
        const ScanPoint2D& point = m_points[i];
        const double level = point.intensity * 255.0;
        POINT pixel{};
        if (level != level || !map(point.position[0], point.position[1], &pixel)) continue;
        // Limited before the cast, because converting a double outside int's range is undefined.
        // An intensity of 0.5 gives 127.5, so q is 127 and the index 4223.
        const int q = level >= 255 ? 255 : level <= kLowestLevel ? kLowestLevel : static_cast<int>(level);
        const int index = q - kLowestLevel;
        if (!m_dotPens[index]) {
          m_dotPens[index] = CreatePen(PS_SOLID, kDotWidth, DotColor(q, base));
          m_madePens.push_back(index);
        }
        // Neighbouring points of one level keep the pen already selected. The first pen taken out
        // of the DC is remembered so that it can go back.
        if (index != selected) {
          HGDIOBJ previous = SelectObject(memory, m_dotPens[index]);
          if (!original) original = previous;
          selected = index;
        }
        // A line of no length drawn with a pen three pixels wide leaves a dot.
        MoveToEx(memory, pixel.x, pixel.y, nullptr);
        LineTo(memory, pixel.x, pixel.y);
      }
      // The original pen goes back first, since a selected pen must not be deleted. The pens
      // cannot be kept for the next render: the colour behind an index depends on base, which
      // changes with m_fovValid. m_madePens spares a walk over all the slots.
      if (original) SelectObject(memory, original);
      for (int index : m_madePens) {
        DeleteObject(m_dotPens[index]);
        m_dotPens[index] = nullptr;
      }
      m_madePens.clear();
    }

    // 12. The status icon.
    Gdiplus::Bitmap* icon = (m_fovValid || m_noCycle) ? m_emptyIcon.m_pBitmap : m_warningIcon.m_pBitmap;
    if (m_enableStatusIcon && icon) {
      // A fifth of the frame's shorter side, but at least 16: a frame of 284 x 284 gives 56.
      const int side = std::max(kMinIconSide, std::min(Truncated((frame.right - frame.left) * 0.2),
                                                       Truncated((frame.bottom - frame.top) * 0.2)));
      graphics.DrawImage(icon, m + 4, m + 4, side, side);
    }
  }

  // 13. The intensity bar over the last fifth of the intensities.
  if (m_displayQualityBar && layout.bar.right > layout.bar.left) {
    const RECT& bar = layout.bar;
    const int n = m_intensities.GetSize();
    // With no intensities both stay 0, and the whole bar gets the empty colour.
    double mean = 0, saturated = 0;
    if (n > 0) {
      // With n = 10 the last two values count. For 1.4 and 0.6 the first is held to 1.0, so the
      // mean is 0.8 and the saturated share 0.5; a bar 284 high then fills 227 rows in the middle
      // colour.
      int start = static_cast<int>(n * 0.8);
      if (start == n) start = n - 1;
      double sum = 0;
      int count = 0;
      for (int i = start; i < n; ++i) {
        const double value = m_intensities[i];
        if (value >= 1.0) {
          sum += 1.0;
          ++count;
        } else if (value == value) {  // a value that is not a number adds nothing
          sum += value;
        }
      }
      // Values that are not numbers still count in the divisor and so lower the mean. Negative
      // ones can take the sum below 0, which the clamp holds at an empty bar.
      mean = std::clamp(sum / (n - start), 0.0, 1.0);
      saturated = static_cast<double>(count) / (n - start);
    }
    const int filled = Truncated((bar.bottom - bar.top) * mean);
    const COLORREF fill = saturated < 0.5 ? kBarLowColor : saturated < 0.9 ? kBarMiddleColor : kBarHighColor;
    FillWith(memory, {bar.left, bar.bottom - filled, bar.right, bar.bottom}, fill);
    FillWith(memory, {bar.left, bar.top, bar.right, bar.bottom - filled}, kBarEmptyColor);
  }
}
