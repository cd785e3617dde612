/*
 * Maps face names to font files, supplies the fixed-metric engine and holds the process's choice
 * of engine. That choice is one atomic pointer, null until SetFontEngine stores an engine or the
 * first CurrentFontEngine call picks a default. In the fixed-metric engine, measuring and drawing
 * share Cell and AdvanceOf, so the two agree.
 */
#include "platform/ui/gdi/font_engine.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::gdi {

namespace {

// Folds only A to Z; other letters must match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class FixedMetric final : public FontEngine {
 public:
  // Heights beyond kMaxFontHeight are taken as that.
  static int Cell(const LOGFONTW& font) {
    // Widened first, because negating the smallest 32-bit height would overflow.
    const std::int64_t h = font.lfHeight < 0 ? -static_cast<std::int64_t>(font.lfHeight) : font.lfHeight;
    return h == 0 ? 16 : static_cast<int>(std::min<std::int64_t>(h, kMaxFontHeight));
  }
  static int AdvanceOf(const LOGFONTW& font) {
    const double factor = MapFace(font.lfFaceName).monospace ? 0.6 : 0.55;
    // The small deduction stops rounding noise from adding a pixel: height 100 must give 55, not
    // 56. Height 16 gives 8.8, so 9.
    return static_cast<int>(std::ceil(factor * Cell(font) - 1e-9));
  }

  FontMetrics Metrics(const LOGFONTW& font) override {
    const int h = Cell(font);
    FontMetrics m;
    m.height = h;
    m.descent = h / 5;
    m.ascent = h - m.descent;
    m.averageWidth = m.maxWidth = AdvanceOf(font);
    return m;
  }

  int Advance(const LOGFONTW& font, char32_t) override { return AdvanceOf(font); }

  void Draw(const LOGFONTW& font, char32_t c, int x, int y,
            const std::function<void(int, int)>& plot) override {
    if (c == U' ' || c == U'\t' || c == U'\u00A0') return;
    const int h = Cell(font), d = h / 5, advance = AdvanceOf(font);
    const int left = x + 1, right = x + advance - 1, top = y + d, bottom = y + h - d;
    // Tiny cells have no room for a frame: height 3 advances 2, so left equals right.
    if (right <= left || bottom <= top) return;
    for (int px = left; px < right; ++px) {
      plot(px, top);
      plot(px, bottom - 1);
    }
    for (int py = top + 1; py < bottom - 1; ++py) {
      plot(left, py);
      plot(right - 1, py);
    }
  }
};

std::atomic<FontEngine*>& Current() {
  static std::atomic<FontEngine*> engine{nullptr};
  return engine;
}

}  // namespace

FaceMapping MapFace(std::u16string_view face) {
  for (std::u16string_view mono : {u"Courier New", u"Lucida Console", u"Courier"}) {
    if (SameName(face, mono)) return {true, "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};
  }
  for (std::u16string_view dialog :
       {u"MS Shell Dlg", u"MS Shell Dlg 2", u"Tahoma", u"MS Sans Serif", u"Microsoft Sans Serif"}) {
    if (SameName(face, dialog)) return {false, "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf"};
  }
  return {false, "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
}

FontEngine& FixedMetricEngine() {
  // Never freed, so the reference stays good until the process ends.
  static FixedMetric* engine = new FixedMetric;
  return *engine;
}

bool SetFontEngine(FontEngineKind kind) {
  FontEngine* engine = kind == FontEngineKind::kFixedMetric ? &FixedMetricEngine()
                                                              : FreeTypeEngine();
  if (!engine) return false;
  Current().store(engine);
  return true;
}

FontEngine& CurrentFontEngine() {
  FontEngine* engine = Current().load();
  if (!engine) {
    FontEngine* chosen = FreeTypeEngine();
    if (!chosen) chosen = &FixedMetricEngine();
    // Stores only if the pointer is still null; if another thread chose first, the reload returns
    // that engine.
    Current().compare_exchange_strong(engine, chosen);
    engine = Current().load();
  }
  return *engine;
}

}  // namespace platform::gdi
