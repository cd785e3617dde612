// Fonts and text drawing through the process's font engine.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/chars/utf.h"
#include "platform/ui/gdi/raster.h"
#include "platform/ui/gdi/text_layout.h"

using namespace platform::gdi;

namespace {

const LOGFONTW& FontOf(const DeviceContext& dc) { return dc.font->font; }

// A negative count means zero-terminated and a null pointer gives empty text. Otherwise the count
// is taken in UTF-16 units, and the caller must have that many.
std::u32string Text(LPCWSTR text, int count) {
  if (!text) return {};
  const std::size_t n = count < 0 ? std::char_traits<char16_t>::length(text) : count;
  return ToUtf32(std::u16string_view(text, n));
}

// Here the count is in bytes, so one character may take several of them.
std::u32string Text(LPCSTR text, int count) {
  if (!text) return {};
  const std::size_t n = count < 0 ? std::strlen(text) : count;
  return ToUtf32(std::string_view(text, n));
}

// Draws one line with the cell's top-left corner at (x, y).
void DrawLine(const DeviceContext& dc, Painter& painter, const TextLine& line, int x, int y,
              int tab) {
  FontEngine& engine = CurrentFontEngine();
  const LOGFONTW& font = FontOf(dc);
  const FontMetrics metrics = engine.Metrics(font);
  const Pixel ink = TargetPixel(dc, dc.textColor);
  // The background goes down first, over the full cell height and the line's measured width, so
  // that the glyphs end up on top of it.
  if (dc.bkMode == OPAQUE) {
    const Pixel back = TargetPixel(dc, dc.bkColor);
    for (int row = y; row < y + metrics.height; ++row) painter.Fill(row, x, x + line.width, back);
  }
  auto plot = [&](int px, int py) { painter.Plot(px, py, ink); };
  int pen = x;
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const char32_t c = line.text[i];
    const int start = pen;
    // With a tab width of 0 a tab is drawn and advanced like any other character.
    if (c == U'\t' && tab > 0) {
      // Stops are counted from the line's start, and a pen already on a stop moves to the next:
      // with x = 0 and tab = 88, 11 goes to 88 and 88 to 176.
      pen = x + ((pen - x) / tab + 1) * tab;
    } else {
      engine.Draw(font, c, pen, y, plot);
      pen += engine.Advance(font, c);
    }
    // The line's underline field is the index of one character to underline, or -1 for none. The
    // bar runs from the old pen to the new one, so in an underlined font it also bridges tabs.
    if (font.lfUnderline || static_cast<int>(i) == line.underline) {
      painter.Fill(y + metrics.ascent + 1, start, pen, ink);
    }
    if (font.lfStrikeOut) painter.Fill(y + metrics.ascent * 2 / 3, start, pen, ink);
  }
}

BOOL TextOutCommon(HDC hdc, int x, int y, const std::u32string& text) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return FALSE;
  // The -1 means no underlined character, and the tab width of 0 below leaves tabs unexpanded. The
  // text stays one line whatever it holds.
  TextLine line{text, MeasureText(CurrentFontEngine(), FontOf(*dc), text), -1};
  Painter painter(*dc);
  DrawLine(*dc, painter, line, x, y, 0);
  return TRUE;
}

BOOL ExtentCommon(HDC hdc, const std::u32string& text, LPSIZE size) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !size) return FALSE;
  FontEngine& engine = CurrentFontEngine();
  size->cx = MeasureText(engine, FontOf(*dc), text);
  size->cy = engine.Metrics(FontOf(*dc)).height;
  return TRUE;
}

DWORD TabbedExtentCommon(HDC hdc, const std::u32string& text, int tabCount, const INT* stops) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc) return 0;
  FontEngine& engine = CurrentFontEngine();
  const FontMetrics metrics = engine.Metrics(FontOf(*dc));
  // One positive stop sets a repeating interval; in the other cases stops come every eight average
  // widths, 88 for a width of 11.
  const int every = tabCount == 1 && stops && stops[0] > 0 ? stops[0] : 8 * metrics.averageWidth;
  int x = 0;
  for (char32_t c : text) {
    if (c != U'\t') {
      x += engine.Advance(FontOf(*dc), c);
      continue;
    }
    // Listed stops first, then every `every` pixels.
    int next = -1;
    // Runs just for two or more stops and takes the first in list order that lies beyond x, so the
    // list is expected to ascend. A stop equal to x is passed over.
    for (int i = 0; tabCount > 1 && stops && i < tabCount; ++i) {
      if (stops[i] > x) {
        next = stops[i];
        break;
      }
    }
    // Past the last listed stop the regular interval takes over: with stops 5 and 50, a tab at 60
    // goes to 88. The test for every > 0 prevents a division by zero.
    x = next >= 0 ? next : (every > 0 ? (x / every + 1) * every : x);
  }
  return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(metrics.height));
}

int DrawTextCommon(HDC hdc, const std::u32string& text, LPRECT rect, UINT format) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !rect) return 0;
  FontEngine& engine = CurrentFontEngine();
  const LOGFONTW& font = FontOf(*dc);
  const int lineHeight = engine.Metrics(font).height;
  const int width = rect->right - rect->left;
  // Measuring and drawing share this layout, so a rectangle computed with DT_CALCRECT fits the
  // text drawn later with the same width and flags.
  const std::vector<TextLine> lines = LayoutText(engine, font, text, width, format);
  const int height = lineHeight * static_cast<int>(lines.size());
  // Returns before a painter exists. The left and top edges stay, and right becomes that of the
  // widest line, so it may shrink or grow.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, line.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  // Vertical alignment applies to single-line text alone. With both flags set DT_BOTTOM wins,
  // because it is tested last.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  // Works on a copy of the DC, so the clip narrowed for this call does not remain in the caller's.
  DeviceContext clipped = *dc;
  if (!(format & DT_NOCLIP)) {
    const Region box = Region::FromRect(*rect);
    // An existing clip is intersected with the rectangle, not replaced; under DT_NOCLIP it still
    // applies on its own.
    clipped.clip = dc->clip ? dc->clip->Combine(box, RGN_AND) : box;
  }
  Painter painter(clipped);
  const int tab = format & DT_EXPANDTABS ? 8 * engine.Metrics(font).averageWidth : 0;
  for (const TextLine& line : lines) {
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - line.width) / 2;
    if (format & DT_RIGHT) x = rect->right - line.width;
    DrawLine(clipped, painter, line, x, y, tab);
    y += lineHeight;
  }
  return height;
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto object = std::make_unique<FontObject>();
  object->font = *font;
  // The caller's name may fill the whole array, so its last element is forced to zero.
  object->font.lfFaceName[LF_FACESIZE - 1] = 0;
  // Ownership moves into Register, and the font then lives until its handle is deleted.
  return static_cast<HFONT>(Register(std::move(object)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  LOGFONTW wide;
  // The two structures have the same layout up to the face name, so the numeric fields are copied
  // in one piece and the name alone needs converting.
  std::memcpy(&wide, font, offsetof(LOGFONTW, lfFaceName));
  std::memset(wide.lfFaceName, 0, sizeof wide.lfFaceName);
  const std::u16string face = platform::Utf8ToUtf16(
      std::string_view(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE)));
  // At most LF_FACESIZE - 1 units are copied, which keeps the last of the zeros written above as
  // terminator. The strnlen bound does the same for a source name without one.
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), wide.lfFaceName);
  return CreateFontIndirectW(&wide);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  DeviceContext* dc = FindDC(hdc);
  if (!dc || !tm) return FALSE;
  const FontMetrics m = CurrentFontEngine().Metrics(FontOf(*dc));
  *tm = {m.height, m.ascent, m.descent, m.internalLeading, 0, m.averageWidth, m.maxWidth,
         FontOf(*dc).lfWeight};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  // Unlike the calls that pass their count straight to Text, this one refuses a negative count.
  // Null text with count 0 is accepted and measures 0 wide and one cell high.
  if (count < 0 || (!text && count > 0)) return FALSE;
  return ExtentCommon(hdc, Text(text, count), size);
}
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  if (count < 0 || (!text && count > 0)) return FALSE;
  return ExtentCommon(hdc, Text(text, count), size);
}
DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabCount, const INT* stops) {
  return TabbedExtentCommon(hdc, Text(text, count), tabCount, stops);
}
DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR text, int count, int tabCount, const INT* stops) {
  return TabbedExtentCommon(hdc, Text(text, count), tabCount, stops);
}
// A negative count is not refused here: Text then reads up to the terminator.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  return TextOutCommon(hdc, x, y, Text(text, count));
}
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  return TextOutCommon(hdc, x, y, Text(text, count));
}
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextCommon(hdc, Text(text, count), rect, format);
}
// Differs from the wide call just in decoding: both hand UTF-32 to DrawTextCommon, so layout works
// on whole characters and not on bytes.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextCommon(hdc, Text(text, count), rect, format);
}
