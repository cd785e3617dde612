// Font engines: what text measures and how its glyphs look. Two engines exist, chosen for the
// whole process:
// - the fixed-metric engine, whose sizes can be worked out by hand, for layout tests: a font of
//   cell height h (|lfHeight|, 16 for 0; positive and negative heights alike) has ascent
//   h - floor(h / 5), descent floor(h / 5), no internal leading, and every character advances
//   ceil(0.55 h) pixels in a proportional face and ceil(0.6 h) in a monospace one (Courier New,
//   Lucida Console); a glyph other than a space is the one-pixel frame of the rectangle from
//   (1, floor(h / 5)) to (advance - 1, h - floor(h / 5)) of its cell;
// - FreeType over the DejaVu faces (monochrome, hinted), for pictures a person looks at: a
//   positive height is the cell (ascender to descender), a negative one the em height.
// The faces the system names map onto DejaVu Sans, DejaVu Sans Condensed or DejaVu Sans Mono
// (MapFace); weights of 600 and more take the bold faces. The default engine is FreeType when its faces load, else
// the fixed-metric one.
#pragma once

#include <functional>
#include <string_view>

#include "platform/ui/gdi/wingdi.h"

namespace platform::gdi {

struct FontMetrics {
  int height = 0;  // the cell: ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int averageWidth = 0;
  int maxWidth = 0;
};

class FontEngine {
 public:
  virtual ~FontEngine() = default;
  virtual FontMetrics Metrics(const LOGFONTW& font) = 0;
  // How far the pen moves over character c.
  virtual int Advance(const LOGFONTW& font, char32_t c) = 0;
  // Calls plot(x, y) for each inked pixel of character c drawn in the cell whose top-left
  // corner is at (x, y).
  virtual void Draw(const LOGFONTW& font, char32_t c, int x, int y,
                    const std::function<void(int, int)>& plot) = 0;
};

enum class FontEngineKind { kFixedMetric, kFreeType };

// Larger heights are drawn at this one (pixels).
constexpr int kMaxFontHeight = 4096;

// Chooses the engine of the process; false when FreeType's faces cannot be loaded (the engine
// is then unchanged).
bool SetFontEngine(FontEngineKind kind);
FontEngine& CurrentFontEngine();
FontEngine& FixedMetricEngine();
// Null when the DejaVu faces cannot be loaded.
FontEngine* FreeTypeEngine();

struct FaceMapping {
  bool monospace;
  const char* file;      // under kFontFolder
  const char* boldFile;
};
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
// The dialog faces (MS Shell Dlg, MS Shell Dlg 2, Tahoma, MS Sans Serif, Microsoft Sans Serif),
// whose 8-point text the dialog templates are laid out for: DejaVu Sans Condensed, about as wide
// (DejaVu Sans where the condensed faces are not installed); Courier New and Lucida Console:
// DejaVu Sans Mono; Arial and any other name: DejaVu Sans (names compare without case).
FaceMapping MapFace(std::u16string_view face);

}  // namespace platform::gdi
