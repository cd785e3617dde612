// Recycled storage: a dropped object's storage reused by the next of its size, up to the bound.
#include "framework/core/mrecycledstorage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts its constructions and destructions.
struct Counted : MRecycledStorage<Counted, 2> {
  static inline int made = 0;
  static inline int gone = 0;
  Counted() { ++made; }
  virtual ~Counted() { ++gone; }
  double value[4] = {1, 2, 3, 4};
};

// Larger than the first kind made: never kept.
struct Larger final : Counted {
  double more[16] = {};
};

TEST(RecycledStorage, AnObjectDroppedGivesItsStorageToTheNextOfItsSize) {
  Counted::made = Counted::gone = 0;
  auto* first = new Counted;
  void* storage = first;
  delete first;
  auto* second = new (std::nothrow) Counted;
  EXPECT_EQ(static_cast<void*>(second), storage);
  EXPECT_EQ(second->value[3], 4) << "constructed anew";
  delete second;
  EXPECT_EQ(Counted::made, 2);
  EXPECT_EQ(Counted::gone, 2);
}

TEST(RecycledStorage, KeepsUpToItsBoundAndNoOtherSize) {
  std::unique_ptr<Counted> a(new Counted), b(new Counted), c(new Counted);
  void* kept[] = {a.get(), b.get()};
  a.reset();
  b.reset();
  c.reset();  // beyond the bound of 2: freed
  std::unique_ptr<Counted> larger(new Larger);
  EXPECT_NE(static_cast<void*>(larger.get()), kept[0]);
  EXPECT_NE(static_cast<void*>(larger.get()), kept[1]);
  std::unique_ptr<Counted> x(new Counted), y(new Counted);
  EXPECT_TRUE((x.get() == kept[0] && y.get() == kept[1]) || (x.get() == kept[1] && y.get() == kept[0]));
}

}  // namespace
