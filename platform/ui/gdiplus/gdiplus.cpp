/*
 * Implements GDI+ drawing on top of the GDI surfaces, painter and font engine. A Graphics takes
 * its surface, visible area and clip from a DC or an image, and its fills, pictures and text reach
 * the pixels through a Painter built on that state. Constructors can't return an error, so they
 * leave it in status_, which the drawing calls check before they use the target. Text goes through
 * LayoutText for both drawing and measuring.
 */
#include "platform/ui/gdiplus/gdiplus.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "platform/ui/gdi/bmp.h"
#include "platform/ui/gdi/png.h"
#include "platform/ui/gdi/raster.h"
#include "platform/ui/gdi/text_layout.h"

namespace Gdiplus {

using platform::gdi::BlendOver;
using platform::gdi::DeviceContext;
using platform::gdi::Painter;
using platform::gdi::Pixel;
using platform::gdi::Region;

namespace {

// Atomic, so that concurrent startups get different tokens; the first is 1.
std::atomic<ULONG_PTR> nextToken{1};

// Streams hold at most this many bytes for a picture.
constexpr std::size_t kMaxStreamBytes = 256u << 20;

Pixel PixelOf(ARGB argb) { return argb; }  // GDI+ colours are the surfaces' pixel layout

}  // namespace

// The token is written only on success; on an error the caller's variable keeps its value.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput*) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  *token = nextToken.fetch_add(1);
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit) {
  // The negated comparison also rejects NaN, which "emSize <= 0" would let through.
  if (!family || !(emSize > 0) || emSize > 4096) {
    status_ = InvalidParameter;
    return;
  }
  // Points are converted at 96 dots per inch, so 12 points are 16 pixels. Every other unit is
  // taken as pixels.
  const double pixels = unit == UnitPoint ? emSize * 96.0 / 72.0 : emSize;
  // Negative, because a positive lfHeight would mean the cell height instead of the character
  // height.
  font_.lfHeight = -static_cast<LONG>(std::lround(pixels));
  font_.lfWeight = style & FontStyleBold ? FW_BOLD : FW_NORMAL;
  font_.lfItalic = (style & FontStyleItalic) != 0;
  font_.lfUnderline = (style & FontStyleUnderline) != 0;
  font_.lfStrikeOut = (style & FontStyleStrikeout) != 0;
  // Copies at most 31 units and leaves the last element for the terminator; longer names are cut.
  for (int i = 0; family[i] && i < LF_FACESIZE - 1; ++i) font_.lfFaceName[i] = family[i];
}

Bitmap::Bitmap(INT width, INT height, PixelFormat) {
  // The sign checks come first because a negative size converted to size_t would become huge. The
  // product is formed in size_t, not in INT. The pixel format has no influence.
  if (width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * height > platform::gdi::kMaxImagePixels) {
    status_ = InvalidParameter;
    return;
  }
  pixels_ = platform::gdi::Surface(width, height, 0);
}

// Returns a new Bitmap even on failure, never null; the caller owns it and has to look at its
// status.
Bitmap* Bitmap::FromStream(IStream* stream, BOOL) {
  auto* bitmap = new Bitmap;
  if (!stream) {
    bitmap->status_ = InvalidParameter;
    return bitmap;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  ULONG got = 0;
  // A read can succeed with 0 bytes at the end of the stream, so the count must be tested as well
  // as the result.
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Stops at most one chunk past the limit, which bounds the memory an endless stream can take.
    if (bytes.size() > kMaxStreamBytes) break;
  }
  // Stays in force when neither decoder runs, so an empty stream ends as UnknownImageFormat.
  platform::gdi::ImageResult result{false, "empty stream"};
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    result = platform::gdi::DecodeBmp(bytes.data(), bytes.size(), &bitmap->pixels_);
  } else if (!bytes.empty() && bytes.size() <= kMaxStreamBytes) {
    result = platform::gdi::DecodePng(bytes.data(), bytes.size(), &bitmap->pixels_);
  }
  bitmap->status_ = result.ok ? Ok : UnknownImageFormat;
  return bitmap;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!color || !pixels_.Contains(x, y)) return InvalidParameter;
  *color = Color(pixels_.At(x, y));
  return Ok;
}

// The Graphics' own copy of the drawing state: SetClip changes it without touching the caller's
// DC, and later changes to that DC's origin or clip don't show here. The surface is only pointed
// to, so it must outlive the Graphics.
struct Graphics::Target {
  DeviceContext dc;                 // where and within what it draws
  std::optional<Region> baseClip;   // the DC's own clip
};

Graphics::Graphics(HDC hdc) : target_(std::make_unique<Target>()) {
  DeviceContext* dc = platform::gdi::FindDC(hdc);
  if (!dc || !dc->surface) {
    status_ = InvalidParameter;
    return;
  }
  target_->dc.surface = dc->surface;
  target_->dc.origin = dc->origin;
  target_->dc.visible = dc->visible;
  target_->baseClip = dc->clip;
  target_->dc.clip = dc->clip;
}

Graphics::Graphics(Image* image) : target_(std::make_unique<Target>()) {
  if (!image || image->Pixels().empty()) {
    status_ = InvalidParameter;
    return;
  }
  target_->dc.surface = &image->Pixels();
  target_->dc.visible = {0, 0, image->Pixels().width(), image->Pixels().height()};
}

// Defined here because unique_ptr needs the complete Target type to delete it.
Graphics::~Graphics() = default;

Status Graphics::SetClip(const Rect& rect) {
  if (status_ != Ok) return status_;
  const Region box = Region::FromRect({rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height});
  // Starts from baseClip, not from the current clip, so a second call replaces the first, yet
  // drawing never leaves the DC's own clip. With a base of x 0 to 100, a rectangle from 50 to 150
  // clips to 50 to 100.
  target_->dc.clip = target_->baseClip ? target_->baseClip->Combine(box, RGN_AND) : box;
  return Ok;
}

Status Graphics::ResetClip() {
  if (status_ != Ok) return status_;
  target_->dc.clip = target_->baseClip;
  return Ok;
}

namespace {

// Mixes the colour into what is already there, pixel by pixel; spans that overlap would be blended
// twice.
void BlendSpans(const DeviceContext& dc, const std::vector<platform::gdi::Span>& spans,
                Pixel color) {
  Painter painter(dc);
  for (const auto& s : spans) {
    painter.Apply(s.y, s.x0, s.x1, [&](Pixel& target, int, int) { target = BlendOver(target, color); });
  }
}

}  // namespace

Status Graphics::Clear(const Color& color) {
  if (status_ != Ok) return status_;
  const RECT& v = target_->dc.visible;
  Painter painter(target_->dc);
  const int ox = target_->dc.origin.x, oy = target_->dc.origin.y;
  // The painter works relative to the origin, so the origin is subtracted: a visible left edge of
  // 30 with origin 20 starts at 10. The colour replaces the pixels and isn't blended.
  for (int y = v.top - oy; y < v.bottom - oy; ++y) painter.Fill(y, v.left - ox, v.right - ox, color.GetValue());
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (status_ != Ok) return status_;
  if (!brush || width < 0 || height < 0) return InvalidParameter;
  BlendSpans(target_->dc, Region::FromRect({x, y, x + width, y + height}).spans(),
             PixelOf(brush->Argb()));
  return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
  if (status_ != Ok) return status_;
  if (!brush || !points || count < 0) return InvalidParameter;
  std::vector<platform::gdi::PointD> exact;
  for (INT i = 0; i < count; ++i) exact.push_back({points[i].X, points[i].Y});
  BlendSpans(target_->dc,
             platform::gdi::ScanPolygon(exact, mode == FillModeWinding ? WINDING : ALTERNATE),
             PixelOf(brush->Argb()));
  return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
  // Checked here because the loop reads the points before the other overload can test them; that
  // overload checks the brush and the status.
  if (!points || count < 0) return InvalidParameter;
  std::vector<PointF> exact;
  for (INT i = 0; i < count; ++i) exact.emplace_back(REAL(points[i].X), REAL(points[i].Y));
  return FillPolygon(brush, exact.data(), count, mode);
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return InvalidParameter;
  return DrawImage(image, x, y, static_cast<INT>(image->GetWidth()),
                   static_cast<INT>(image->GetHeight()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (status_ != Ok) return status_;
  if (!image || image->GetLastStatus() != Ok || width < 0 || height < 0) return InvalidParameter;
  const platform::gdi::Surface& source = image->Pixels();
  // Returns before the scaling below, which divides by the target size.
  if (width == 0 || height == 0 || source.empty()) return Ok;
  Painter painter(target_->dc);
  for (INT row = 0; row < height; ++row) {
    // The nearest source pixel to the target pixel's centre.
    const int sy = static_cast<int>((2LL * row + 1) * source.height() / (2LL * height));
    painter.Apply(y + row, x, x + width, [&](Pixel& target, int px, int) {
      // Doubling keeps the half-pixel centre in integers: 2 source columns on 4 target columns
      // give 0, 0, 1, 1. The result stays below the source width, and 64-bit arithmetic keeps the
      // products from overflowing. The column comes from px, so it doesn't depend on where the
      // painted span begins.
      const int sx = static_cast<int>((2LL * (px - x) + 1) * source.width() / (2LL * width));
      target = BlendOver(target, source.Row(sy)[sx]);
    });
  }
  return Ok;
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  // The casts drop the fraction towards zero: 2.9 becomes 2 and -0.5 becomes 0.
  return DrawImage(image, static_cast<INT>(x), static_cast<INT>(y));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
  return DrawImage(image, static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(width),
                   static_cast<INT>(height));
}

namespace {

std::u32string TextOf(const WCHAR* text, INT count) {
  // A negative count means the text ends at its NUL. The callers have already rejected a null
  // text.
  const std::size_t n = count < 0 ? std::char_traits<char16_t>::length(text) : count;
  return platform::gdi::ToUtf32(std::u16string_view(text, n));
}

}  // namespace

Status Graphics::DrawString(const WCHAR* text, INT count, const Font* font, const PointF& origin,
                            const StringFormat*, const Brush* brush) {
  if (status_ != Ok) return status_;
  if (!text || !font || !brush || font->GetLastStatus() != Ok) return InvalidParameter;
  platform::gdi::FontEngine& engine = platform::gdi::CurrentFontEngine();
  const LOGFONTW& lf = font->Logical();
  const int lineHeight = engine.Metrics(lf).height;
  const Pixel color = PixelOf(brush->Argb());
  Painter painter(target_->dc);
  // The font engine reports single glyph pixels; each becomes a span one pixel wide, so text
  // passes through the same painter as the fills.
  auto plot = [&](int px, int py) {
    painter.Apply(py, px, px + 1, [&](Pixel& target, int, int) { target = BlendOver(target, color); });
  };
  int y = static_cast<int>(origin.Y);
  // Without DT_WORDBREAK or DT_END_ELLIPSIS the width of 0 is never used. Lines end only at line
  // breaks, and "&" is drawn as it is.
  for (const auto& line : platform::gdi::LayoutText(engine, lf, TextOf(text, count), 0, DT_NOPREFIX)) {
    int x = static_cast<int>(origin.X);
    for (char32_t c : line.text) {
      engine.Draw(lf, c, x, y, plot);
      x += engine.Advance(lf, c);
    }
    y += lineHeight;
  }
  return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT count, const Font* font, const PointF& origin,
                            const Brush* brush) {
  return DrawString(text, count, font, origin, nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT count, const Font* font,
                               const PointF& origin, const StringFormat*, RectF* bounds) const {
  if (!text || !font || !bounds || font->GetLastStatus() != Ok) return InvalidParameter;
  platform::gdi::FontEngine& engine = platform::gdi::CurrentFontEngine();
  const LOGFONTW& lf = font->Logical();
  // Must use the same flags as DrawString, or the measured box would no longer match the drawn
  // text.
  const auto lines = platform::gdi::LayoutText(engine, lf, TextOf(text, count), 0, DT_NOPREFIX);
  int widest = 0;
  // LayoutText returns at least one line, so empty text measures 0 wide and one cell high; two
  // lines of a 16-pixel cell give 32.
  for (const auto& line : lines) widest = std::max(widest, line.width);
  *bounds = RectF(origin.X, origin.Y, REAL(widest),
                  REAL(engine.Metrics(lf).height * static_cast<int>(lines.size())));
  return Ok;
}

}  // namespace Gdiplus
