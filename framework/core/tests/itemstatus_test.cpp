// Item status words: no-data and valid flags, severities, and masked field replacement.
#include "framework/core/itemstatus.h"

#include <gtest/gtest.h>

namespace {

// Checks the functions that build, split and classify 32-bit status words, using literal values.
// Severity takes the top four bits, source the next eight and code the low twenty. In the cases
// here severity 0xF means undefined, and only severities 0 and 1 count as valid.
TEST(ItemStatusTest, NoDataAndValid) {
  EXPECT_EQ(0xF00FFFFFu, MakeStatus(0xF0000000u, 0, 0xFFFFFu));
  EXPECT_EQ(StatusNoData, MakeStatus(0xF0000000u, 0, 0xFFFFFu));
  EXPECT_FALSE(IsStatusDefined(StatusNoData));
  EXPECT_FALSE(IsStatusValid(StatusNoData));
  EXPECT_EQ(0u, StatusValid);
  EXPECT_TRUE(IsStatusDefined(0));
  EXPECT_TRUE(IsStatusValid(0));
}

TEST(ItemStatusTest, Severities) {
  struct Case {
    DWORD status;
    bool defined;
    bool valid;
  };
  // 0x1FFFFFFF has every source and code bit set and is still valid, so only the severity decides.
  const Case cases[] = {{0x10000000u, true, true},  {0x20000000u, true, false},
                        {0x80000000u, true, false}, {0xE00FFFFFu, true, false},
                        {0xF0000000u, false, false}, {0x1FFFFFFFu, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.defined, IsStatusDefined(c.status)) << std::hex << c.status;
    EXPECT_EQ(c.valid, IsStatusValid(c.status)) << std::hex << c.status;
    EXPECT_EQ(c.defined, IsStatusUsable(c.status));
  }
}

TEST(ItemStatusTest, FieldsAreMaskedAndReplaced) {
  // Each argument carries bits outside its field; masking leaves 0x80000000, 0x0AB00000 and
  // 0x00012345, which combine to 0x8AB12345.
  EXPECT_EQ(0x8AB12345u, MakeStatus(0x8FFFFFFFu, 0xFABFFFFFu, 0xFFF12345u));
  EXPECT_EQ(MakeStatus(0x80000000u, 0x00B00000u, 7), PackBitFields(0x80000000u, 0x00B00000u, 7));
  EXPECT_EQ(MakeStatus(0x80000000u, 0x00B00000u, 7), MakeStatusWord(0x80000000u, 0x00B00000u, 7));
  const DWORD b = 0x12345678u;
  EXPECT_EQ(0x1AB45678u, SetSource(0xFABFFFFFu, b));
  EXPECT_EQ(0xF2345678u, SetSeverity(0xFFFFFFFFu, b));
  EXPECT_EQ(0x123ABCDEu, SetCode(0xFFFABCDEu, b));
  EXPECT_EQ(0x10000000u, GetSeverity(b));
  EXPECT_EQ(0x02300000u, GetSource(b));
  EXPECT_EQ(0x00045678u, GetCode(b));
}

}  // namespace
