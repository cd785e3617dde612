// MMutex and the critical section guard: recursion, serialisation across threads and release on
// exception.
#include "framework/core/mmutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs real threads against MMutex and cCriticalSection through their scope guards. Results that
// must arrive by future are awaited for up to kGenerousTime, so a slow machine does not fail the
// test. That a thread is still blocked is checked after a 20 ms sleep, which may miss an error but
// cannot report a false one.
constexpr auto kGenerousTime = std::chrono::seconds(30);

TEST(MMutexTest, RecursiveLockIsHeldUntilTheLastUnlock) {
  MMutex mutex;
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Lock());
  EXPECT_EQ(2, mutex.GetLockCount());

  // Signalled before the other thread locks; waiting for the lock itself would deadlock, since
  // this thread still holds it.
  std::promise<void> attempting;
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    attempting.set_value();
    MMutexLock lock(mutex);
    acquired = true;
  });
  attempting.get_future().wait();
  mutex.Unlock();
  EXPECT_EQ(1, mutex.GetLockCount());
  // Still held after one unlock: the other thread cannot have it yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(0, mutex.GetLockCount());
}

TEST(MMutexTest, GuardSerialisesAndReleasesOnException) {
  MMutex mutex;
  // Deliberately not atomic: only the mutex keeps the 4 * 20000 increments from being lost.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        MMutexLock lock(mutex);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(80000, counter);

  try {
    MMutexLock lock(mutex);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(0, mutex.GetLockCount());
  // Needs a second thread: the mutex is recursive, so this one could lock it again even if the
  // guard had not released it.
  auto other = std::async(std::launch::async, [&] {
    MMutexLock lock(mutex);
    return true;
  });
  ASSERT_EQ(std::future_status::ready, other.wait_for(kGenerousTime));
}

class ClearableSection : public cCriticalSection {
 public:
  void Clear() { SetInitialised(false); }
  void Restore() { SetInitialised(true); }
};

TEST(CriticalSectionTest, GuardEntersOnlyWhenInitialised) {
  ClearableSection section;
  EXPECT_TRUE(section.IsInitialised());
  // Declared outside the block because the future of std::async waits for its task when destroyed.
  // Inside, it would go before the guards and wait for a section they still hold.
  std::future<bool> waiting;
  {
    cCriticalSectionLock outer(section);
    cCriticalSectionLock inner(section);  // recursive
    waiting = std::async(std::launch::async, [&] {
      cCriticalSectionLock lock(section);
      return true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(std::future_status::ready, waiting.wait_for(std::chrono::seconds(0)));
  }
  ASSERT_EQ(std::future_status::ready, waiting.wait_for(kGenerousTime));
  section.Clear();
  {
    // Neither enters nor leaves: another thread can take the section meanwhile.
    cCriticalSectionLock lock(section);
    auto other = std::async(std::launch::async, [&] {
      section.Enter();
      section.Leave();
      return true;
    });
    ASSERT_EQ(std::future_status::ready, other.wait_for(kGenerousTime));
  }
  // Set back only after the block, so the flag stays cleared for the guard's whole life.
  section.Restore();
}

}  // namespace
