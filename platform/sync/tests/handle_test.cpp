// The handle table: objects found until closed, refused handles and kinds, and handle values never
// reused.
#include <gtest/gtest.h>

#include <memory>

#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/mutex.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/thread.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Reports its destruction through a flag owned by the test, which must outlive the object. It
// derives from PlatformObject directly, so it can have a handle but cannot be waited on.
struct Resource : PlatformObject {
  explicit Resource(bool* destroyed) : destroyed_(destroyed) {}
  ~Resource() override { *destroyed_ = true; }
  bool* destroyed_;
};

const DWORD kInvalidHandle = static_cast<DWORD>(ERROR_INVALID_HANDLE);

}  // namespace

TEST(HandleTable, RegisteredObjectsAreFoundUntilClosed) {
  bool destroyed = false;
  HANDLE handle = platform::RegisterHandle(std::make_shared<Resource>(&destroyed));
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  std::shared_ptr<Resource> held = platform::LookupHandleAs<Resource>(handle);
  ASSERT_NE(held, nullptr);

  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_FALSE(destroyed) << "a user still holds it";
  // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(platform::LookupHandle(handle), nullptr);
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  // Closing dropped the table's reference; this drops the last one, and the object is destroyed at
  // once.
  held.reset();
  EXPECT_TRUE(destroyed);
}

TEST(HandleTable, ClosedAndUnknownHandlesAreRefused) {
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  int local = 0;
  // A closed handle, null, the invalid value, an address that was never registered and an
  // arbitrary number. The table counts up from 4 in steps of 4, so null is never issued, nor is
  // 0x1234567, which is not a multiple of 4.
  const HANDLE bad[] = {event, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(&local),
                        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1234567))};
  for (HANDLE handle : bad) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(handle));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), kInvalidHandle);
    SetLastError(0);
    // A timeout of 0 keeps the test from blocking should a handle wrongly be accepted.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), kInvalidHandle);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(handle));
    EXPECT_EQ(GetLastError(), kInvalidHandle);
    EXPECT_FALSE(ReleaseMutex(handle));
    EXPECT_FALSE(ReleaseSemaphore(handle, 1, nullptr));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(GetThreadId(handle), 0u);
  }
}

TEST(HandleTable, ObjectsOfTheWrongKindAreRefused) {
  bool destroyed = false;
  HANDLE resource = platform::RegisterHandle(std::make_shared<Resource>(&destroyed));
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(resource, 0), WAIT_FAILED) << "not waitable";
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  SetLastError(0);
  // The event is in the table, so the lookup itself succeeds; the refusal comes from the failed
  // cast to a mutex, and ReleaseMutex sets the error.
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), kInvalidHandle);
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  EXPECT_EQ(platform::LookupHandleAs<Resource>(event), nullptr);
  EXPECT_TRUE(CloseHandle(resource));
  EXPECT_TRUE(CloseHandle(event));
  // No lookup result is still held, so closing the handle released the only reference.
  EXPECT_TRUE(destroyed);
}

TEST(HandleTable, HandleValuesAreNotReused) {
  HANDLE first = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The table's counter only grows, so the second event gets a higher value although the first
  // entry was erased.
  EXPECT_NE(first, second);
  // With a reused value this call would signal the second event through the stale handle.
  EXPECT_FALSE(SetEvent(first));
  EXPECT_TRUE(CloseHandle(second));
}
