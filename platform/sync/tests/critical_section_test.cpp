// Critical sections: recursive entry and the serialisation of threads.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"
#include "platform/sync/tests/run_thread.h"

namespace {

// Tries the section from a second thread, since the owner's own attempt would succeed by
// recursion. A successful entry is undone on that same thread, because only the owner may leave.
BOOL TryFromOtherThread(CRITICAL_SECTION* section) {
  std::atomic<BOOL> entered{FALSE};
  TestThread other([&] {
    entered = TryEnterCriticalSection(section);
    if (entered) LeaveCriticalSection(section);
    return 0u;
  });
  other.Join();
  return entered;
}

}  // namespace

TEST(CriticalSection, IsRecursiveAndHeldUntilLeftAsOftenAsEntered) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // Succeeds as a recursive entry, so the section is now held twice and needs two leaves.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  EXPECT_FALSE(TryFromOtherThread(&section));
  LeaveCriticalSection(&section);
  EXPECT_FALSE(TryFromOtherThread(&section)) << "still held once";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(TryFromOtherThread(&section));
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesThreads) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  int total = 0;
  auto body = [&] {
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&section);
      EnterCriticalSection(&section);
      // A plain int on purpose of the check: two threads adding 10000 each reach 20000 only if no
      // update is lost.
      ++total;
      LeaveCriticalSection(&section);
      LeaveCriticalSection(&section);
    }
    return 0u;
  };
  {
    // The inner block ends both TestThread objects before `total` is read.
    TestThread a(body);
    TestThread b(body);
  }
  EXPECT_EQ(total, 20000);
  DeleteCriticalSection(&section);
}
