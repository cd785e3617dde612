// Purpose: the arm resource library's position, flag, prompt and font texts are read as the
// run-time's sscanf reads them, and the unwind marker code follows the winding count, the
// joint's limit, its overwind zone and its direction flag.
#include <gtest/gtest.h>

#include "localisers/QuorinArvoServer/arvoresourcestrings.h"

namespace {

TEST(ArmResourceStrings, PositionPairsStopAtTheFirstValueThatCannotBeRead) {
  struct Case {
    const char16_t* text;
    int count;
    std::vector<stSkyPoint> expected;
  };
  const Case cases[] = {
      {u"10,20|30,40|-5,+6", 3, {{10, 20}, {30, 40}, {-5, 6}}},
      {u" 10, 20| 30,40", 2, {{10, 20}, {30, 40}}},  // %d skips the blanks before a number
      {u"10,20|30", 3, {{10, 20}, {30, 0}, {0, 0}}},
      {u"10;20|30,40", 2, {{10, 0}, {0, 0}}},
      {u"", 2, {{0, 0}, {0, 0}}},
      {u"10,20|30,40|50,60", 2, {{10, 20}, {30, 40}}},
      {u"99999999999,-99999999999", 1, {{2147483647, -2147483647 - 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePositionPairs(c.text, c.count), c.expected) << c.count;
}

TEST(ArmResourceStrings, FlagsPromptAndFont) {
  EXPECT_EQ(ParseFlags(u"1|0|1|0", 4), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(ParseFlags(u"1|x", 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(ParsePromptPosition(u"120,240,300,80"), (stSkyPoint{120, 240}));
  EXPECT_EQ(ParsePromptFont(u"Arial"), (stSkyFont{u"Arial", 24}));
  EXPECT_EQ(ParsePromptFont(u"Tahoma,18"), (stSkyFont{u"Tahoma", 18}));
  EXPECT_EQ(ParsePromptFont(u"Tahoma,big"), (stSkyFont{u"Tahoma", 24}));
  EXPECT_EQ(ParsePromptFont(u"Tahoma,-3"), (stSkyFont{u"Tahoma", 24}));
}

TEST(UnwindJointCode, CountLimitZoneAndDirection) {
  struct Case {
    int joint;
    unsigned winding;
    bool direction;
    double zone;
    int code;
  };
  const Case cases[] = {
      {0, 0x00000000u, false, 0.5, 0},    // no winding, no marker
      {0, 0x0005000Au, false, 0.5, 111},  // h = 5, L = 10: not beyond 10 * 0.5; positive against flag 0
      {0, 0x00050000u, false, 0.5, 113},  // h = 5, L = 0: at the limit; positive against flag 0
      {2, 0xFFFE000Au, false, 0.5, 301},  // h = -2, L = 10: 2 <= 5, severity 1, sign agrees
      {2, 0xFFFA000Au, false, 0.5, 302},  // h = -6: 6 > 5, inside the overwind zone
      {2, 0xFFF6000Au, false, 0.5, 303},  // h = -10: at the limit
      {6, 0x0003000Au, true, 0.5, 701},   // positive and flag 1 agree
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnwindJointCode(c.joint, c.winding, c.direction, c.zone), c.code) << std::hex << c.winding;
  }
}

}  // namespace
