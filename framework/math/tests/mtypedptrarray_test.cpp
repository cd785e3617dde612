// MTypedPtrArray: copies on add, objects made on demand, removal, deep copies and growth.
#include "framework/math/mtypedptrarray.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/math/marray.h"

namespace {

struct Counted {
  static inline int alive = 0;
  std::string text;
  Counted() { ++alive; }
  Counted(const Counted& o) : text(o.text) { ++alive; }
  explicit Counted(std::string t) : text(std::move(t)) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
};

class MTypedPtrArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { Counted::alive = 0; }
  void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

TEST_F(MTypedPtrArrayTest, AddCopiesAndGetAtCreatesMissingObjects) {
  MTypedPtrArray<Counted> a;
  EXPECT_EQ(a.Add(Counted("a")), 0);
  EXPECT_EQ(a.Add(Counted("b")), 1);
  EXPECT_EQ(a.GetCapacity(), 2);  // grows by one entry per addition with the defaults
  a.SetSize(4);
  EXPECT_EQ(Counted::alive, 2);   // new entries stay null
  EXPECT_EQ(a.GetAt(3).text, "");
  EXPECT_EQ(Counted::alive, 3);
  EXPECT_EQ(a.GetOrCreate(1).text, "b");
  a.SetSize(1);
  EXPECT_EQ(Counted::alive, 1);
}

TEST_F(MTypedPtrArrayTest, RemoveAtShiftsAndDeletes) {
  MTypedPtrArray<Counted> a;
  for (const char* t : {"a", "b", "c"}) a.Add(Counted(t));
  a.RemoveAt(0);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a.GetAt(0).text, "b");
  a.RemoveLast();
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(Counted::alive, 1);
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetCapacity(), 3);  // the pointer block stays
}

TEST_F(MTypedPtrArrayTest, DeepCopyKeepsNullEntries) {
  MTypedPtrArray<Counted> a;
  a.Add(Counted("x"));
  a.SetSize(3);
  a.GetAt(2).text = "z";
  MTypedPtrArray<Counted> b;
  b.Add(Counted("old"));
  b = a;
  EXPECT_EQ(b.GetSize(), 3);
  EXPECT_EQ(Counted::alive, 4);  // a: x, z; b: x, z; entry 1 null in both
  b.GetAt(0).text = "changed";
  EXPECT_EQ(a.GetAt(0).text, "x");
  EXPECT_EQ(b.GetAt(2).text, "z");
}

TEST_F(MTypedPtrArrayTest, GrowthFactorAndCapacity) {
  MTypedPtrArray<Counted> a;
  a.SetGrowthFactor(2.0f);
  a.Grow(4);
  EXPECT_EQ(a.GetCapacity(), 4);
  a.Grow(0);
  EXPECT_EQ(a.GetCapacity(), 8);
  a.AddNew();
  a.AddNew();
  a.SetCapacity(1);  // the object beyond the new capacity is deleted, not lost
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a.GetCapacity(), 1);
  EXPECT_EQ(Counted::alive, 1);
}

TEST_F(MTypedPtrArrayTest, ManyAddsStayCheap) {
  MTypedPtrArray<MDoubleArray> a;
  for (int i = 0; i < 200000; ++i) a.AddNew();
  EXPECT_EQ(a.GetCapacity(), 200000);
  a.GetAt(199999).Add(1.0);
  EXPECT_EQ(a.GetAt(199999).GetSize(), 1);
}

}  // namespace
