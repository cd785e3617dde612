// Events, semaphores, named objects and waits that a single thread can observe.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sync/event.h"
#include "platform/sync/mutex.h"
#include "platform/sync/semaphore.h"
#include "platform/time/clock.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Closes the handles it was given when the test ends.
class Handles {
 public:
  ~Handles() {
    for (HANDLE handle : handles_) CloseHandle(handle);
  }
  // Takes over the closing of the handle and passes it back for use, so a test must not close it
  // as well.
  HANDLE Add(HANDLE handle) {
    EXPECT_NE(handle, nullptr);
    handles_.push_back(handle);
    return handle;
  }
  HANDLE Event(bool manual_reset, bool signalled) {
    return Add(CreateEvent(nullptr, manual_reset, signalled, nullptr));
  }

 private:
  std::vector<HANDLE> handles_;
};

// This is a real wait with a zero timeout and not a plain query: a true result resets an
// auto-reset event or takes one count from a semaphore. Tests below rely on that effect.
bool IsSignalled(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

}  // namespace

TEST(Event, ManualResetStaysSignalledUntilReset) {
  Handles h;
  HANDLE event = h.Event(true, false);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(IsSignalled(event));
  EXPECT_TRUE(IsSignalled(event));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_FALSE(IsSignalled(event));
  EXPECT_TRUE(IsSignalled(h.Event(true, true)));
}

TEST(Event, AutoResetReleasesOneWait) {
  Handles h;
  HANDLE event = h.Event(false, true);
  EXPECT_TRUE(IsSignalled(event));
  EXPECT_FALSE(IsSignalled(event));
  EXPECT_TRUE(SetEvent(event));
  // Two sets with no wait between them leave one signal, so the first check succeeds and the
  // second fails.
  EXPECT_TRUE(SetEvent(event));  // does not count
  EXPECT_TRUE(IsSignalled(event));
  EXPECT_FALSE(IsSignalled(event));
}

TEST(Wait, TimeOutPassesAtLeastTheTimeGiven) {
  Handles h;
  HANDLE event = h.Event(false, false);
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  // The bound is one millisecond below the timeout, which tolerates a difference of one tick
  // between the clock and the wait. There is no upper bound, so a slow machine does not fail the
  // test.
  EXPECT_GE(GetTickCount64() - start, 29u);
}

// Repeated waits on one array show which object each of them took. The auto-reset events at 1 and
// 2 are used up in turn, and then the manual-reset event at 3 answers twice because a wait does
// not clear it.
TEST(Wait, AnyTakesOnlyTheLowestSignalledObject) {
  Handles h;
  HANDLE manual0 = h.Event(true, false);
  HANDLE auto1 = h.Event(false, true);
  HANDLE auto2 = h.Event(false, true);
  HANDLE manual3 = h.Event(true, true);
  const HANDLE all[] = {manual0, auto1, auto2, manual3};

  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 2) << "only index 1 was taken";
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 3);
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 3) << "manual reset stays";
  ASSERT_TRUE(SetEvent(manual0));
  ASSERT_TRUE(SetEvent(auto2));
  // Indexes 0, 2 and 3 are all signalled at this point, and the lowest must be reported.
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0);
  // The check also consumes the signal of this event. Without that, the last wait in this test
  // would find it set and could not time out.
  EXPECT_TRUE(IsSignalled(auto2)) << "the lower index won, the auto-reset event is still set";
  ASSERT_TRUE(ResetEvent(manual0));
  ASSERT_TRUE(ResetEvent(manual3));
  EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 10), WAIT_TIMEOUT);
}

TEST(Wait, AllTakesNothingUntilEverythingIsSignalled) {
  Handles h;
  HANDLE auto0 = h.Event(false, true);
  HANDLE manual1 = h.Event(true, false);
  HANDLE semaphore = h.Add(CreateSemaphore(nullptr, 1, 5, nullptr));
  const HANDLE all[] = {auto0, manual1, semaphore};

  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  // The nonzero timeout covers a wait that really blocks, not only the immediate check. The event
  // at index 0 and the semaphore are ready in both failed waits, and the success further down is
  // possible only if neither wait took them.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual1));
  // Success takes from all three at once: the auto-reset event is cleared and the semaphore goes
  // from 1 to 0, while the manual-reset event stays set.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(IsSignalled(auto0));
  EXPECT_FALSE(IsSignalled(semaphore));
  EXPECT_TRUE(IsSignalled(manual1));
}

TEST(Wait, BadArgumentsFail) {
  Handles h;
  std::vector<HANDLE> many;
  // The limit for one wait is 64 handles, so 65 events give one too many. Setting index 63 lets
  // the largest permitted wait succeed on its last entry.
  for (int i = 0; i < 65; ++i) many.push_back(h.Event(true, false));
  SetEvent(many[63]);

  EXPECT_EQ(WaitForMultipleObjects(64, many.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
  };
  // The first and last entries are the same handle. That is refused when waiting for all, but
  // accepted when waiting for any.
  const HANDLE twice[] = {many[0], many[1], many[0]};
  // In order: no handles, one handle over the limit, a null array and a repeated handle in a wait
  // for all.
  const Case cases[] = {{0, many.data(), FALSE}, {65, many.data(), FALSE}, {1, nullptr, FALSE},
                        {3, twice, TRUE}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // With only the middle entry of the repeated list signalled, the result is index 1.
  SetEvent(many[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, twice, FALSE, 0), WAIT_OBJECT_0 + 1) << "repeats allowed in any";

  HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  // The first handle is signalled and could end the wait at once. The call must fail all the same,
  // so a bad handle later in the list is not masked by a ready one before it.
  const HANDLE with_closed[] = {many[1], closed};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, with_closed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Semaphore, CountsBetweenZeroAndTheMaximum) {
  Handles h;
  // Starts at 2 of at most 3, so two waits succeed and the third finds the count at 0.
  HANDLE semaphore = h.Add(CreateSemaphore(nullptr, 2, 3, nullptr));
  EXPECT_TRUE(IsSignalled(semaphore));
  EXPECT_TRUE(IsSignalled(semaphore));
  EXPECT_FALSE(IsSignalled(semaphore));

  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  // The count is already 3, so one more would pass the maximum. The call adds nothing and leaves
  // the previous-count variable at the 0 written by the release before it.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, 0) << "untouched on failure";
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // One wait lowers the count from 3 to 2. The release then reports 2 and fills it to 3 again,
  // which the three waits in the loop confirm.
  EXPECT_TRUE(IsSignalled(semaphore));
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsSignalled(semaphore));
  EXPECT_FALSE(IsSignalled(semaphore));
}

TEST(Semaphore, BadCountsAreRefused) {
  // Pairs of initial and maximum count: a negative start, a start above the maximum, a maximum of
  // zero and a negative maximum.
  const LONG bad[][2] = {{-1, 3}, {4, 3}, {0, 0}, {0, -1}};
  for (const auto& counts : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphore(nullptr, counts[0], counts[1], nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The count starts at the largest LONG. Adding the same amount would give 0xFFFFFFFE, which a
  // LONG cannot hold, so a check that adds first could see a negative sum and let it through.
  HANDLE big = CreateSemaphore(nullptr, 0x7FFFFFFF, 0x7FFFFFFF, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(big, 0x7FFFFFFF, nullptr)) << "no overflow past the maximum";
  CloseHandle(big);
}

TEST(NamedObjects, ShareOneObjectByName) {
  Handles h;
  // A leftover error is planted so that the 0 read afterwards proves that creating a new object
  // resets the last error. Callers need this to tell a new object from an existing one.
  SetLastError(ERROR_ACCESS_DENIED);
  HANDLE first = h.Add(CreateEventA(nullptr, TRUE, FALSE, "quorin.test.event"));
  EXPECT_EQ(GetLastError(), 0u);
  // Asks for an auto-reset event that starts signalled, the opposite of the existing one in both
  // respects. Both arguments must be ignored: the call yields a second, different handle to the
  // same object.
  HANDLE second = h.Add(CreateEventW(nullptr, FALSE, TRUE, u"quorin.test.event"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsSignalled(second)) << "the existing event keeps its state";
  ASSERT_TRUE(SetEvent(first));
  EXPECT_TRUE(IsSignalled(second));
  EXPECT_TRUE(IsSignalled(second)) << "and its manual reset";

  // Only the capital letter differs from the name used above, and that is enough for a separate
  // object.
  h.Add(CreateEvent(nullptr, TRUE, FALSE, u"Quorin.test.event"));
  EXPECT_EQ(GetLastError(), 0u) << "names are case-sensitive";
  // The bytes C3 A9 are the UTF-8 form of U+00E9, so this call and the next one spell the same
  // name in two encodings and must meet at one object.
  h.Add(CreateEvent(nullptr, TRUE, FALSE, "\xC3\xA9v\xC3\xA9nement"));
  h.Add(CreateEvent(nullptr, TRUE, FALSE, u"\u00E9v\u00E9nement"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "UTF-8 and UTF-16 agree";

  SetLastError(0);
  // Names are shared between kinds of object. A name held by an event makes creation of a mutex or
  // a semaphore fail instead of giving a handle of the wrong kind.
  EXPECT_EQ(CreateMutex(nullptr, FALSE, "quorin.test.event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateSemaphore(nullptr, 0, 1, u"quorin.test.event"), nullptr);
}

TEST(NamedObjects, NameIsFreedWithItsLastHandle) {
  HANDLE semaphore = CreateSemaphore(nullptr, 1, 1, "quorin.test.semaphore");
  // The counts 0 and 9 are ignored because the semaphore exists. The wait through this handle
  // succeeds on the initial count of 1 given in the first call.
  HANDLE again = CreateSemaphore(nullptr, 0, 9, "quorin.test.semaphore");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(IsSignalled(again));
  CloseHandle(semaphore);
  CloseHandle(again);
  // Reusing the name for another kind of object works only if the semaphore is really gone. Were
  // it still registered, this call would fail with ERROR_INVALID_HANDLE.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, "quorin.test.semaphore");
  EXPECT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(event);
}

TEST(NamedObjects, EmptyNamesAreUnnamed) {
  Handles h;
  HANDLE a = h.Add(CreateEvent(nullptr, TRUE, TRUE, ""));
  // The two events start in opposite states and each keeps its own, so the calls have made
  // separate objects.
  HANDLE b = h.Add(CreateEvent(nullptr, TRUE, FALSE, u""));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(IsSignalled(a));
  EXPECT_FALSE(IsSignalled(b));
}
