// Blits with ternary raster operations.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/ui/gdi/raster.h"

using namespace platform::gdi;

namespace {

// The raster operation's code: bit (P << 2 | S << 1 | D) is the result for those inputs.
BYTE RopCode(DWORD rop) { return static_cast<BYTE>((rop >> 16) & 0xFF); }

bool UsesSource(BYTE code) { return ((code >> 2) & 0x33) != (code & 0x33); }

// The operation applied bitwise to 24-bit colours; the result is opaque.
Pixel Ternary(BYTE code, Pixel p, Pixel s, Pixel d) {
  std::uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return 0xFF000000u | (out & 0x00FFFFFFu);
}

struct Source {
  const Surface* surface = nullptr;
  int ox = 0, oy = 0;   // logical (0, 0) of the source in its surface
  RECT visible{};       // in the source's surface
  bool monochrome = false;
};

Source SourceOf(const DeviceContext& dc) {
  Source s;
  s.surface = dc.surface;
  s.ox = dc.origin.x;
  s.oy = dc.origin.y;
  s.visible = dc.visible;
  if (s.surface) {
    s.visible.left = std::max<LONG>(s.visible.left, 0);
    s.visible.top = std::max<LONG>(s.visible.top, 0);
    s.visible.right = std::min<LONG>(s.visible.right, s.surface->width());
    s.visible.bottom = std::min<LONG>(s.visible.bottom, s.surface->height());
  }
  s.monochrome = dc.bitmap && dc.bitmap->monochrome;
  return s;
}

bool SourceAt(const Source& s, int x, int y, Pixel* out) {
  const int sx = x + s.ox, sy = y + s.oy;
  if (!s.surface || sx < s.visible.left || sy < s.visible.top || sx >= s.visible.right ||
      sy >= s.visible.bottom) {
    return false;
  }
  *out = s.surface->Row(sy)[sx];
  return true;
}

// A monochrome source on a colour target takes the target's text colour for black and its
// background colour for white.
Pixel Colourise(const DeviceContext& dst, const Source& src, Pixel s) {
  if (!src.monochrome || (dst.bitmap && dst.bitmap->monochrome)) return s;
  return (s & 0xFFFFFF) ? PixelOf(dst.bkColor) : PixelOf(dst.textColor);
}

Pixel Quantise(const DeviceContext& dc, Pixel p) {
  return dc.bitmap && dc.bitmap->monochrome ? TargetPixel(dc, ColorOf(p)) : p;
}

// Maps a target pixel to the source pixel it takes (nearest neighbour for stretching).
struct Mapping {
  int x, y, width, height;         // target rectangle
  int xSrc, ySrc, wSrc, hSrc;      // source rectangle
  int SourceX(int tx) const {
    return xSrc + static_cast<int>((2LL * (tx - x) + 1) * wSrc / (2LL * width));
  }
  int SourceY(int ty) const {
    return ySrc + static_cast<int>((2LL * (ty - y) + 1) * hSrc / (2LL * height));
  }
};

BOOL Blit(HDC hdst, const Mapping& m, HDC hsrc, DWORD rop) {
  DeviceContext* dst = FindDC(hdst);
  if (!dst) return FALSE;
  if (m.width <= 0 || m.height <= 0 || m.wSrc <= 0 || m.hSrc <= 0) return TRUE;
  const BYTE code = RopCode(rop);
  const bool withSource = UsesSource(code);
  DeviceContext* src = withSource ? FindDC(hsrc) : nullptr;
  if (withSource && !src) return FALSE;
  Source source = src ? SourceOf(*src) : Source{};
  // A blit within one surface reads a copy of it.
  Surface copy;
  if (src && src->surface == dst->surface && src->surface) {
    copy = *src->surface;
    source.surface = &copy;
  }
  const Pixel pattern =
      dst->brush && !dst->brush->hollow ? PixelOf(dst->brush->color) : 0xFF000000u;
  const bool straight = code == 0xCC && m.width == m.wSrc && m.height == m.hSrc &&
                        !source.monochrome;
  Painter painter(*dst);
  if (code == 0xF0) {  // PATCOPY: a plain fill
    for (int y = m.y; y < m.y + m.height; ++y) painter.Fill(y, m.x, m.x + m.width, Quantise(*dst, pattern));
    return TRUE;
  }
  // SRCCOPY copies the source's pixels as they are, alpha included; runs that continue one
  // another in both surfaces (whole rows of equally wide ones) are copied as one.
  Pixel* runTo = nullptr;
  const Pixel* runFrom = nullptr;
  std::size_t runLength = 0;
  auto put = [&](Pixel* to, const Pixel* from, std::size_t n) {
    if (runLength && to == runTo + runLength && from == runFrom + runLength) {
      runLength += n;
      return;
    }
    if (runLength) std::memcpy(runTo, runFrom, runLength * sizeof(Pixel));
    runTo = to;
    runFrom = from;
    runLength = n;
  };
  for (int y = m.y; y < m.y + m.height; ++y) {
    const int sy = m.SourceY(y);
    painter.Visible(y, m.x, m.x + m.width, [&](int a, int b) {
      Pixel* row = painter.Row(y);
      if (straight) {
        const int sa = std::max(a, static_cast<int>(source.visible.left - source.ox + m.x - m.xSrc));
        const int sb = std::min(b, static_cast<int>(source.visible.right - source.ox + m.x - m.xSrc));
        const int syy = sy + source.oy;
        if (syy < source.visible.top || syy >= source.visible.bottom || sa >= sb) return;
        put(row + sa, source.surface->Row(syy) + (sa - m.x + m.xSrc + source.ox),
            static_cast<std::size_t>(sb - sa));
        return;
      }
      for (int x = a; x < b; ++x) {
        Pixel s = 0;
        if (withSource) {
          if (!SourceAt(source, m.SourceX(x), sy, &s)) continue;
          s = Colourise(*dst, source, s);
        }
        row[x] = Quantise(*dst, code == 0xCC ? (s | 0xFF000000u) : Ternary(code, pattern, s, row[x]));
      }
    });
  }
  if (runLength) std::memcpy(runTo, runFrom, runLength * sizeof(Pixel));
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop) {
  return Blit(dst, {x, y, width, height, xSrc, ySrc, width, height}, src, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop) {
  return Blit(dst, {x, y, width, height, xSrc, ySrc, widthSrc, heightSrc}, src, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (UsesSource(RopCode(rop))) return FALSE;
  // A negative extent counts from the other edge.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  return Blit(hdc, {x, y, width, height, 0, 0, width, height}, nullptr, rop);
}
