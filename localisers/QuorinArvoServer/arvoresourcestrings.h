// The texts of the arm resource library that place the joint markers and the closing prompt:
// integer lists read as the C run-time's sscanf reads "%d,%d|%d,%d|..." (a value it cannot
// read ends the list, the values after it keep their defaults), and the prompt's font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct stSkyPoint {
  int x = 0;
  int y = 0;
  bool operator==(const stSkyPoint&) const = default;
};

// Reads integers from `text` after `format`, which holds "%d" and literal characters (a blank
// in the format matches any run of white space, as in sscanf); the number read.
int ScanIntegers(std::u16string_view text, std::string_view format, int* values, int capacity);

// `count` pairs "x,y" separated by "|"; pairs not read are (0, 0).
std::vector<stSkyPoint> ParsePositionPairs(std::u16string_view text, int count);
// `count` integers separated by "|"; those not read are 0.
std::vector<int> ParseFlags(std::u16string_view text, int count);
// The first two of "x,y,w,h".
stSkyPoint ParsePromptPosition(std::u16string_view text);

struct stSkyFont {
  std::u16string family;
  int points = 24;
  bool operator==(const stSkyFont&) const = default;
};
// "Family" or "Family,size"; a size that is not a positive number keeps 24.
stSkyFont ParsePromptFont(std::u16string_view text);

// The unwind marker code of joint `joint` (0-based) for the position's winding value (high half:
// signed winding count, low half: the joint's limit) and the joint's direction flag: 0 for no
// winding, else (joint + 1) * 100, plus 10 when the winding's sign differs from the flag, plus
// the severity 3 (at the limit), 2 (inside the overwind zone) or 1.
int UnwindJointCode(int joint, unsigned winding, bool direction, double zoneFactor);
