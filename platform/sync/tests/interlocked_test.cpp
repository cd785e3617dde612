// The interlocked functions: increment and decrement with wrap, exchanges and the pointer forms.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sync/interlocked.h"

TEST(Interlocked, IncrementAndDecrementReturnTheNewValueAndWrap) {
  volatile LONG value = INT32_MAX;
  // Adding one to INT32_MAX must wrap to INT32_MIN, and the decrement that follows crosses the
  // same boundary backwards from the value just stored.
  EXPECT_EQ(InterlockedIncrement(&value), INT32_MIN);
  EXPECT_EQ(InterlockedDecrement(&value), INT32_MAX);
  value = 0;
  EXPECT_EQ(InterlockedDecrement(&value), -1);

  // The flow-log counter: unsigned, starting at all ones so that the first increment gives 0.
  volatile ULONG counter = 0xFFFFFFFFu;
  EXPECT_EQ(InterlockedIncrement(&counter), 0u);
  EXPECT_EQ(InterlockedDecrement(&counter), 0xFFFFFFFFu);

  // The 64-bit forms wrap at their own limits, so a 32-bit implementation would not pass here.
  volatile LONGLONG wide = INT64_MAX;
  EXPECT_EQ(InterlockedIncrement64(&wide), INT64_MIN);
  EXPECT_EQ(InterlockedDecrement64(&wide), INT64_MAX);
}

TEST(Interlocked, ExchangeFormsReturnTheOldValue) {
  volatile LONG value = 5;
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  // The old value 12 comes back while the stored sum wraps: 12 + 2147483647 is 2147483659, which
  // reads as -2147483637 in a LONG. The next line adds in ULONG because the same signed addition
  // would overflow, which is undefined in C++.
  EXPECT_EQ(InterlockedExchangeAdd(&value, INT32_MAX), 12);
  EXPECT_EQ(value, static_cast<LONG>(12u + static_cast<ULONG>(INT32_MAX)));

  value = 7;
  // The new value comes before the comparand: 1 is stored only if the variable holds 6. The return
  // value is the old content either way, so a caller detects success by comparing it with the
  // comparand.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 6), 7) << "no match: unchanged";
  EXPECT_EQ(value, 7);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 7);
  EXPECT_EQ(value, 1);

  volatile LONGLONG wide = 1;
  EXPECT_EQ(InterlockedExchange64(&wide, 1LL << 40), 1);
  EXPECT_EQ(InterlockedExchangeAdd64(&wide, 2), 1LL << 40);
  // The comparand needs more than 32 bits, so a comparison of the low half alone would not be
  // enough.
  EXPECT_EQ(InterlockedCompareExchange64(&wide, 0, (1LL << 40) + 2), (1LL << 40) + 2);
  EXPECT_EQ(wide, 0);
}

TEST(Interlocked, PointerForms) {
  int a = 0;
  int b = 0;
  void* volatile slot = &a;
  EXPECT_EQ(InterlockedExchangePointer(&slot, &b), &a);
  // The slot holds the address of b, so a null comparand does not match and the slot must stay as
  // it is.
  EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &a, nullptr), &b);
  EXPECT_EQ(slot, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&slot, nullptr, &b), &b);
  EXPECT_EQ(slot, nullptr);
}
