// GDI: device contexts, pens, brushes, bitmaps, regions, fonts and the drawing calls, as a
// software rasteriser on 32-bit surfaces without anti-aliasing, so that every pixel can be
// worked out by hand. Only the text mapping mode (one logical unit per pixel) exists.
//
// Pixel rules (the same for every call):
// - Filled shapes (polygons, regions, rectangles, ellipses, pies) cover the pixels whose centres
//   lie inside the shape; right and bottom edges are excluded, so FillRect (0, 0, 10, 10)
//   covers pixels 0 to 9.
// - A one-pixel (cosmetic) pen draws lines that exclude their end point; a pen of width w > 1
//   strokes the band of width w around the line through the centres of its end pixels, with
//   round ends (a point drawn to itself is a dot) unless the pen asks for flat or square ends.
// - PS_DOT draws 3 pixels on and 3 off along a cosmetic line; the gaps are filled with the
//   background colour in OPAQUE mode.
// - Ellipses, arcs and pies are drawn inside their bounding box; arcs and pies run
//   counter-clockwise from the start radial to the end radial. PS_INSIDEFRAME keeps a wide pen
//   inside the box.
// - Objects are process-wide; a DC belongs to the thread that uses it.
#pragma once

#include "platform/ui/windef.h"

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Stock objects.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6,
              BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
              SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int index);

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7,
                OBJ_REGION = 8, OBJ_EXTPEN = 11, OBJ_MEMDC = 10;
DWORD GetObjectType(HGDIOBJ h);

// Pens.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
              PS_NULL = 5, PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0xF;
constexpr DWORD PS_ENDCAP_ROUND = 0x0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
                PS_ENDCAP_MASK = 0xF00, PS_JOIN_ROUND = 0x0, PS_JOIN_BEVEL = 0x1000,
                PS_JOIN_MITER = 0x2000, PS_COSMETIC = 0x0, PS_GEOMETRIC = 0x10000,
                PS_TYPE_MASK = 0xF0000;
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL;
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
// Width 0 is one pixel; a width above 1 makes a geometric pen with round ends.
HPEN CreatePen(int style, int width, COLORREF color);
// Only solid brushes; the style array is not supported (0, null).
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles);

// Brushes.
HBRUSH CreateSolidBrush(COLORREF color);

// Bitmaps: every bitmap holds 32-bit pixels; one made with 1 bit per pixel keeps black and
// white only (a colour with R + G + B of 383 or more is white) and is coloured by the target's
// text (black) and background (white) colours when blitted onto a colour bitmap.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Device contexts. A memory DC starts with a 1 x 1 black bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ h);
// BITMAP for a bitmap, LOGPEN for a cosmetic pen, LOGBRUSH, LOGFONTW (GetObjectW) or LOGFONTA
// (GetObjectA) for a font. Without a buffer, the size it needs.
int GetObjectA(HGDIOBJ h, int size, LPVOID out);
int GetObjectW(HGDIOBJ h, int size, LPVOID out);
// The build's character type decides the font description's form.
#if defined(QUORIN_WIDE) && QUORIN_WIDE
inline int GetObject(HGDIOBJ h, int size, LPVOID out) { return GetObjectW(h, size, out); }
#else
inline int GetObject(HGDIOBJ h, int size, LPVOID out) { return GetObjectA(h, size, out); }
#endif

constexpr int TRANSPARENT = 1, OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
constexpr int MM_TEXT = 1;
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// Identity in the text mapping mode.
BOOL DPtoLP(HDC hdc, LPPOINT points, int count);
BOOL LPtoDP(HDC hdc, LPPOINT points, int count);
constexpr int ALTERNATE = 1, WINDING = 2;
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88,
              LOGPIXELSY = 90;
// 96 dots per inch; the size of the DC's surface.
int GetDeviceCaps(HDC hdc, int index);

// Pixels.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Lines and shapes.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);

// Regions.
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
// The pixels of the region less the region shrunk by `width` horizontally and `height`
// vertically, painted with the brush.
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
// A copy of the region (in device pixels) clips every later drawing; null removes the clip.
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int GetClipBox(HDC hdc, LPRECT box);

// Blits. The ternary raster operations are the 256 functions of pattern, source and
// destination, given by their codes (the high word's low byte).
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                MERGECOPY = 0x00C000CA, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
            DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Nearest-neighbour scaling.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop);

// Fonts. Text is drawn by the process's font engine (platform/ui/gdi/font_engine.h): a
// positive height is the cell height, a negative one the character height, 0 a default.
constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char16_t lfFaceName[LF_FACESIZE];
};
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // UTF-8
};
constexpr LONG FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, OUT_DEFAULT_PRECIS = 0,
               OUT_TT_PRECIS = 4, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0,
               PROOF_QUALITY = 2, DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontIndirectA(const LOGFONTA* font);
inline HFONT CreateFontIndirect(const LOGFONTW* font) { return CreateFontIndirectW(font); }
inline HFONT CreateFontIndirect(const LOGFONTA* font) { return CreateFontIndirectA(font); }

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* metrics) { return GetTextMetricsW(hdc, metrics); }

// The whole string's width and the font's cell height.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, count, size);
}
// Tabs expanded to the tab stops (none: every 8 average character widths; one: every that
// many pixels); MAKELONG(width, height).
DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabCount, const INT* tabStops);
DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR text, int count, int tabCount, const INT* tabStops);
inline DWORD GetTabbedTextExtent(HDC hdc, LPCWSTR text, int count, int tabCount,
                                 const INT* tabStops) {
  return GetTabbedTextExtentW(hdc, text, count, tabCount, tabStops);
}
inline DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int count, int tabCount,
                                 const INT* tabStops) {
  return GetTabbedTextExtentA(hdc, text, count, tabCount, tabStops);
}

// A count of -1 means a NUL-terminated text. The cell's top-left corner is at (x, y); in
// OPAQUE mode the cell is filled with the background colour first.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count) {
  return TextOutW(hdc, x, y, text, count);
}
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  return TextOutA(hdc, x, y, text, count);
}

constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
               DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20,
               DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
               DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000;
// Lines break at "\n" (and "\r\n") unless DT_SINGLELINE, and with DT_WORDBREAK at spaces
// before a word that would pass the right edge; a word wider than the rectangle stays whole.
// "&x" underlines x and "&&" is "&" unless DT_NOPREFIX. DT_END_ELLIPSIS cuts a line that is too
// wide and ends it with "...". DT_CALCRECT draws nothing and sets the rectangle's right and
// bottom to the text's extent (wider than given for an unbreakable word). Returns the text's
// height (0 on failure).
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
inline int DrawText(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextW(hdc, text, count, rect, format);
}
inline int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
  return DrawTextA(hdc, text, count, rect, format);
}

