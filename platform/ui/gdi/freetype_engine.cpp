// The FreeType engine over the DejaVu faces. FreeType's objects are not safe between threads,
// so one lock covers every call; faces stay loaded for the process.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/ui/gdi/font_engine.h"

namespace platform::gdi {

namespace {

// Each public call takes lock_, then has Sized pick the face for the LOGFONTW and set its pixel
// size on the shared FT_Face. The size recorded in current_ and the glyph slot hold only until
// another call sizes or loads something, so results must be used before the lock is released. The
// private helpers take no lock themselves, because std::mutex is not recursive. Faces and advances
// stay in maps that are never trimmed.
class FreeType final : public FontEngine {
 public:
  // Null when the library or the regular faces cannot be loaded.
  static FreeType* Create() {
    auto* engine = new FreeType;
    // Face runs without lock_ here because no other thread can reach the engine before Create
    // returns it.
    if (!engine->Face(u"Tahoma", FW_NORMAL) || !engine->Face(u"Courier New", FW_NORMAL)) {
      delete engine;
      return nullptr;
    }
    return engine;
  }

  FontMetrics Metrics(const LOGFONTW& font) override {
    std::lock_guard guard(lock_);
    FT_Face face = Sized(font);
    FontMetrics m;
    if (!face) return m;
    const double scale = Scale(face, font);
    m.ascent = static_cast<int>(std::lround(face->ascender * scale));
    // A positive lfHeight is the cell itself; otherwise the cell follows from the face. With 2048
    // units per em, ascender 1920 and descender -640, height 16 gives an em of 12.8 pixels, ascent
    // 12, descent 4 and internal leading 16 - 13 = 3.
    const int cell = font.lfHeight > 0
                         ? std::min<LONG>(font.lfHeight, kMaxFontHeight)
                         : static_cast<int>(std::lround((face->ascender - face->descender) * scale));
    // Taking the remainder makes ascent and descent add up to the cell exactly, whatever the
    // rounding did.
    m.descent = cell - m.ascent;
    m.height = cell;
    m.internalLeading = cell - EmPixels(face, font);
    if (m.internalLeading < 0) m.internalLeading = 0;
    m.averageWidth = AdvanceLocked(face, U'x');
    m.maxWidth = static_cast<int>(std::lround(face->max_advance_width * scale));
    return m;
  }

  int Advance(const LOGFONTW& font, char32_t c) override {
    std::lock_guard guard(lock_);
    FT_Face face = Sized(font);
    return face ? AdvanceLocked(face, c) : 0;
  }

  void Draw(const LOGFONTW& font, char32_t c, int x, int y,
            const std::function<void(int, int)>& plot) override {
    std::lock_guard guard(lock_);
    FT_Face face = Sized(font);
    if (!face) return;
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
    const int ascent = static_cast<int>(std::lround(face->ascender * Scale(face, font)));
    const int left = x + face->glyph->bitmap_left;
    // The caller's y is the top of the cell, while bitmap_top counts up from the baseline: y 10,
    // ascent 12 and bitmap_top 9 put the first row at 13.
    const int top = y + ascent - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        // The leftmost pixel is the high bit, so column 10 is mask 0x20 of byte 1. plot runs with
        // lock_ held and must not call back into this engine.
        if (bits[col / 8] & (0x80 >> (col % 8))) plot(left + static_cast<int>(col), top + static_cast<int>(row));
      }
    }
  }

 private:
  FreeType() { FT_Init_FreeType(&library_); }

  FT_Face Face(std::u16string_view name, LONG weight) {
    const FaceMapping mapping = MapFace(name);
    FT_Face face = Load(weight >= 600 ? mapping.boldFile : mapping.file);
    // A missing monospace face is reported as null instead of being replaced by a proportional
    // one.
    if (face || mapping.monospace) return face;
    // The condensed faces come in a package of their own: without it, the regular ones.
    const FaceMapping sans = MapFace(u"");
    return Load(weight >= 600 ? sans.boldFile : sans.file);
  }

  FT_Face Load(const char* name) {
    const std::string file = std::string(kFontFolder) + name;
    auto it = faces_.find(file);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (!library_ || FT_New_Face(library_, file.c_str(), 0, &face)) face = nullptr;
    if (face && !FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      face = nullptr;
    }
    // Failures are stored as null too, so a missing file is tried only once.
    faces_[file] = face;
    return face;
  }

  // Em height in pixels: a cell height is ascender to descender.
  static double EmHeight(FT_Face face, const LOGFONTW& font) {
    const double h = std::clamp<double>(font.lfHeight, -kMaxFontHeight, kMaxFontHeight);
    if (h < 0) return -h;
    // Height 0 asks for the default cell of 16 pixels.
    const double cell = h == 0 ? 16 : h;
    return cell * face->units_per_EM / static_cast<double>(face->ascender - face->descender);
  }
  static int EmPixels(FT_Face face, const LOGFONTW& font) {
    return static_cast<int>(std::lround(EmHeight(face, font)));
  }
  static double Scale(FT_Face face, const LOGFONTW& font) {
    return EmHeight(face, font) / face->units_per_EM;
  }

  FT_Face Sized(const LOGFONTW& font) {
    FT_Face face = Face(font.lfFaceName, font.lfWeight);
    if (!face) return nullptr;
    const double em = EmHeight(face, font);
    // Written as a negated range so that NaN fails as well; infinity, from a face whose ascender
    // equals its descender, is also refused before the cast.
    if (!(em > 0 && em <= 2 * kMaxFontHeight)) return nullptr;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 12.8 becomes 819.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(em * 64));
    if (FT_Set_Char_Size(face, 0, size, 72, 72)) return nullptr;
    current_ = {face, size};
    return face;
  }

  int AdvanceLocked(FT_Face face, char32_t c) {
    // The size comes from current_, so Sized must have run for this face under the same lock.
    const auto key = std::make_tuple(face, current_.second, c);
    auto it = advances_.find(key);
    if (it != advances_.end()) return it->second;
    int advance = 0;
    if (!FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) {
      // Rounds 1/64 pixels to the nearest whole one: 480 (7.5 pixels) gives 8. A glyph that fails
      // to load is cached with advance 0.
      advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    advances_[key] = advance;
    return advance;
  }

  std::mutex lock_;
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
  std::pair<FT_Face, FT_F26Dot6> current_{nullptr, 0};
  std::map<std::tuple<FT_Face, FT_F26Dot6, char32_t>, int> advances_;
};

}  // namespace

FontEngine* FreeTypeEngine() {
  // Initialised once, even when threads race here; a null from a failed Create is kept as well and
  // not retried.
  static FreeType* engine = FreeType::Create();
  return engine;
}

}  // namespace platform::gdi
