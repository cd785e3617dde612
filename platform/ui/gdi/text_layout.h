// Lines of text as DrawText lays them out, measured with a font engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/font_engine.h"

namespace platform::gdi {

struct TextLine {
  std::u32string text;
  int width = 0;
  int underline = -1;  // index of the character a "&" prefix underlines, or -1
};

// The text's width in the font; tabs advance to the next stop: every `tabWidth` pixels when
// positive, else they are ordinary characters.
int MeasureText(FontEngine& engine, const LOGFONTW& font, std::u32string_view text,
                int tabWidth = 0);

// DrawText's lines for a rectangle `width` pixels wide and the DT_* format (see wingdi.h).
std::vector<TextLine> LayoutText(FontEngine& engine, const LOGFONTW& font,
                                 std::u32string_view text, int width, UINT format);

std::u32string ToUtf32(std::u16string_view text);
std::u32string ToUtf32(std::string_view utf8);

}  // namespace platform::gdi
