// The K links' class table: ids 0 to 14999 only, the first entry of an id kept, no entry
// beyond the capacity.
#include <gtest/gtest.h>

#include "framework/k/kclasstable.h"

namespace {

// Enters records into small tables and checks the result of each Enter() against what Find() and
// GetCount() report afterwards. A refused entry must leave both unchanged.
struct Record {
  int id;
};

TEST(KClassTable, KeepsTheFirstEntryOfAnId) {
  KClassTable<const Record, 4> table;
  // Both records hold the same id, so only the address shows which one Find() returns.
  const Record first{7}, second{7};
  EXPECT_TRUE(table.Enter(7, &first));
  EXPECT_FALSE(table.Enter(7, &second));
  EXPECT_EQ(table.Find(7), &first);
  EXPECT_EQ(table.GetCount(), 1);
  EXPECT_EQ(table.Find(8), nullptr);
}

TEST(KClassTable, TakesOnlyIdsFromZeroTo14999) {
  KClassTable<const Record, 4> table;
  const Record r{0};
  EXPECT_FALSE(table.Enter(-1, &r));
  EXPECT_FALSE(table.Enter(15000, &r));
  EXPECT_TRUE(table.Enter(0, &r));
  EXPECT_TRUE(table.Enter(14999, &r));
  EXPECT_EQ(table.Find(-1), nullptr);
  EXPECT_EQ(table.Find(15000), nullptr);
  EXPECT_EQ(table.Find(14999), &r);
  EXPECT_EQ(table.GetCount(), 2);
}

TEST(KClassTable, RefusesAnEntryBeyondItsCapacity) {
  KClassTable<const Record, 3> table;
  const Record r{0};
  // Ids 10, 20 and 30 fill the three places, so 40 is refused for lack of room although its id is
  // in range.
  for (int id = 1; id <= 3; ++id) EXPECT_TRUE(table.Enter(id * 10, &r));
  EXPECT_FALSE(table.Enter(40, &r));
  EXPECT_EQ(table.Find(40), nullptr);
  EXPECT_EQ(table.GetCount(), 3);
  EXPECT_EQ(table.Find(30), &r);
}

}  // namespace
