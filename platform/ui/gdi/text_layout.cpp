/*
 * Turns text into measured lines in three stages. LayoutText first splits the text into
 * paragraphs, then breaks them at spaces if asked, and last strips prefixes, measures and shortens
 * each piece. Widths come from MeasureText throughout, so wrapping, cutting and the reported width
 * agree on tab stops. ToUtf32 prepares the input, one element per code point, which lets the later
 * steps index and cut without splitting a surrogate pair.
 */
#include "platform/ui/gdi/text_layout.h"

#include "platform/chars/utf.h"

namespace platform::gdi {

std::u32string ToUtf32(std::u16string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // Only a high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A lone surrogate passes through unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u32string ToUtf32(std::string_view utf8) { return ToUtf32(platform::Utf8ToUtf16(utf8)); }

int MeasureText(FontEngine& engine, const LOGFONTW& font, std::u32string_view text,
                int tabWidth) {
  int x = 0;
  for (char32_t c : text) {
    if (c == U'\t' && tabWidth > 0) {
      // A position already on a stop moves to the next one: with tabWidth 48, both 50 and 48 go to
      // 96.
      x = (x / tabWidth + 1) * tabWidth;
    } else {
      x += engine.Advance(font, c);
    }
  }
  return x;
}

namespace {

// Removes "&" prefixes: "&&" is "&", "&x" underlines x.
TextLine WithoutPrefixes(std::u32string_view text) {
  TextLine line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'&' && i + 1 < text.size()) {
      ++i;
      // The index is taken before the character is appended, so "&File" gives 0. With several
      // prefixes the last one wins.
      if (text[i] != U'&') line.underline = static_cast<int>(line.text.size());
    } else if (text[i] == U'&') {
      continue;
    }
    line.text.push_back(text[i]);
  }
  return line;
}

// Cuts the line until it fits with "..." after it.
void Ellipsis(FontEngine& engine, const LOGFONTW& font, int width, int tab, TextLine* line) {
  if (line->width <= width) return;
  const std::u32string dots = U"...";
  // If even the dots are too wide, the text is emptied and the dots stay, so the result can still
  // exceed the width.
  while (!line->text.empty() && MeasureText(engine, font, line->text + dots, tab) > width) {
    line->text.pop_back();
  }
  // This must run before the dots are added, or an underline whose character was cut would land on
  // a dot.
  if (line->underline >= static_cast<int>(line->text.size())) line->underline = -1;
  line->text += dots;
  line->width = MeasureText(engine, font, line->text, tab);
}

// Breaks a paragraph at spaces before words that would pass `width`; a word wider than the
// width stays whole on a line of its own.
std::vector<std::u32string> Wrap(FontEngine& engine, const LOGFONTW& font,
                                 std::u32string_view paragraph, int width, int tab) {
  std::vector<std::u32string> lines;
  std::u32string line;
  std::size_t i = 0;
  while (i < paragraph.size()) {
    std::size_t spaceEnd = i;
    while (spaceEnd < paragraph.size() && paragraph[spaceEnd] == U' ') ++spaceEnd;
    std::size_t wordEnd = spaceEnd;
    while (wordEnd < paragraph.size() && paragraph[wordEnd] != U' ') ++wordEnd;
    const std::u32string candidate = line + std::u32string(paragraph.substr(i, wordEnd - i));
    // Spaces at a break are dropped, while leading spaces stay with the first word. Trailing
    // spaces never cause a break.
    if (!line.empty() && wordEnd > spaceEnd && MeasureText(engine, font, candidate, tab) > width) {
      lines.push_back(line);
      line = std::u32string(paragraph.substr(spaceEnd, wordEnd - spaceEnd));
    } else {
      line = candidate;
    }
    i = wordEnd;
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<TextLine> LayoutText(FontEngine& engine, const LOGFONTW& font,
                                 std::u32string_view text, int width, UINT format) {
  const int tab = format & DT_EXPANDTABS ? 8 * engine.Metrics(font).averageWidth : 0;
  std::vector<std::u32string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::u32string flat;
    for (char32_t c : text) {
      if (c != U'\r' && c != U'\n') flat.push_back(c);
    }
    paragraphs.push_back(flat);
  } else {
    std::u32string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The "\r" of a "\r\n" is skipped so that the pair ends one paragraph, not two.
      if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
      if (text[i] == U'\n' || text[i] == U'\r') {
        paragraphs.push_back(current);
        current.clear();
      } else {
        current.push_back(text[i]);
      }
    }
    // Added even when empty, so empty text still gives one line and a final newline gives an empty
    // last line.
    paragraphs.push_back(current);
  }
  std::vector<TextLine> lines;
  for (const std::u32string& paragraph : paragraphs) {
    std::vector<std::u32string> pieces{paragraph};
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      pieces = Wrap(engine, font, paragraph, width, tab);
    }
    for (const std::u32string& piece : pieces) {
      TextLine line = format & DT_NOPREFIX ? TextLine{piece, 0, -1} : WithoutPrefixes(piece);
      line.width = MeasureText(engine, font, line.text, tab);
      if (format & DT_END_ELLIPSIS) Ellipsis(engine, font, width, tab, &line);
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace platform::gdi
