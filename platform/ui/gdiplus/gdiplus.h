// The GDI+ subset the controls use: PNG and BMP pictures from streams, off-screen bitmaps, and
// Graphics on a DC or a bitmap that clips to a rectangle, fills polygons in translucent colours,
// draws pictures at their size or scaled (nearest pixel) with their alpha, and draws and
// measures text. Nothing is anti-aliased; coordinates follow the GDI pixel rules (wingdi.h).
// Font sizes are in points at 96 dots per inch and go through the process's font engine.
#pragma once

#include <memory>

#include "platform/com/objbase.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/gdi/wingdi.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009, PixelFormat32bppARGB = 0x0026200A,
                      PixelFormat32bppPARGB = 0x000E200B, PixelFormat24bppRGB = 0x00021808;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
};

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput;
// Each start-up gives a token of its own; GDI+ works between start-up and the last shutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Color {
 public:
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  ARGB GetValue() const { return argb_; }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | b;
  }

 private:
  ARGB argb_;
};

struct Point {
  INT X = 0, Y = 0;
};
struct PointF {
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  REAL X = 0, Y = 0;
};
struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X = 0, Y = 0, Width = 0, Height = 0;
};
struct RectF {
  RectF() = default;
  RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
  REAL X = 0, Y = 0, Width = 0, Height = 0;
};

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum StringFormatFlags { StringFormatFlagsNoWrap = 0x1000, StringFormatFlagsNoClip = 0x4000 };

class Brush {
 public:
  virtual ~Brush() = default;
  virtual ARGB Argb() const = 0;
};

class SolidBrush final : public Brush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  Status SetColor(const Color& color) {
    color_ = color;
    return Ok;
  }
  Status GetColor(Color* color) const {
    if (!color) return InvalidParameter;
    *color = color_;
    return Ok;
  }
  ARGB Argb() const override { return color_.GetValue(); }

 private:
  Color color_;
};

class Font {
 public:
  Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Status GetLastStatus() const { return status_; }
  // The GDI font description it stands for: the em size in pixels, negative.
  const LOGFONTW& Logical() const { return font_; }

 private:
  LOGFONTW font_{};
  Status status_ = Ok;
};

class StringFormat {
 public:
  explicit StringFormat(INT flags = 0) : flags_(flags) {}
  INT GetFormatFlags() const { return flags_; }
  Status SetFormatFlags(INT flags) {
    flags_ = flags;
    return Ok;
  }

 private:
  INT flags_;
};

class Image {
 public:
  virtual ~Image() = default;
  UINT GetWidth() const { return static_cast<UINT>(pixels_.width()); }
  UINT GetHeight() const { return static_cast<UINT>(pixels_.height()); }
  PixelFormat GetPixelFormat() const { return PixelFormat32bppARGB; }
  Status GetLastStatus() const { return status_; }
  // Straight-alpha BGRA pixels.
  platform::gdi::Surface& Pixels() { return pixels_; }
  const platform::gdi::Surface& Pixels() const { return pixels_; }

 protected:
  Image() = default;
  platform::gdi::Surface pixels_;
  Status status_ = Ok;
};

class Bitmap final : public Image {
 public:
  // A transparent bitmap.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // Reads the whole stream: a PNG or BMP picture, else a bitmap whose status says why not
  // (UnknownImageFormat, InvalidParameter for no stream). The caller deletes it.
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Status GetPixel(INT x, INT y, Color* color) const;

 private:
  Bitmap() = default;
};

class Graphics {
 public:
  // Draws on the DC's target where the DC may draw; later changes to the DC do not apply.
  explicit Graphics(HDC hdc);
  // Draws on the picture.
  explicit Graphics(Image* image);
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status GetLastStatus() const { return status_; }
  Status SetClip(const Rect& rect);
  Status ResetClip();
  Status Clear(const Color& color);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                     FillMode mode = FillModeAlternate);
  Status FillPolygon(const Brush* brush, const Point* points, INT count,
                     FillMode mode = FillModeAlternate);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  // Lines break at "\n"; the text's top-left corner is at the origin.
  Status DrawString(const WCHAR* text, INT count, const Font* font, const PointF& origin,
                    const StringFormat* format, const Brush* brush);
  Status DrawString(const WCHAR* text, INT count, const Font* font, const PointF& origin,
                    const Brush* brush);
  Status MeasureString(const WCHAR* text, INT count, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* bounds) const;

 private:
  struct Target;
  std::unique_ptr<Target> target_;
  Status status_ = Ok;
};

}  // namespace Gdiplus
