// The watchdog's callback of the scanner control singleton ends when it is aborted, also while
// another thread holds the singleton lock and waits for the watchdog to stop, as the last
// release does when it destroys the singleton; the service's shutdown still runs once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

namespace {

TEST(SingletonShutdown, AnAbortedCallbackDoesNotWaitForTheSingletonLock) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::atomic<int> shutdowns{0};
  MScannerControlSingleton::ServiceModuleHooks hooks;
  hooks.shutdown = [&shutdowns] { ++shutdowns; };
  MScannerControlSingleton::SetServiceModuleHooks(hooks);
  MScannerControlSingleton* singleton = MScannerControlSingleton::AcquireInstance();
  HANDLE abort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::future<LONG> callback;
  {
    std::lock_guard<std::recursive_mutex> held(MScannerControlSingleton::GetLock());
    callback = std::async(std::launch::async, [singleton, abort] { return singleton->OnLastServerDisappeared(abort); });
    SetEvent(abort);
    const bool ended = callback.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the aborted callback waits for the lock its stopper holds";
  }
  EXPECT_EQ(callback.get(), 0);
  EXPECT_EQ(shutdowns.load(), 1);
  EXPECT_TRUE(singleton->IsInitialised() == false);
  CloseHandle(abort);
  MScannerControlSingleton::ReleaseInstance();
  MScannerControlSingleton::SetServiceModuleHooks({});
  CoUninitialize();
}

}  // namespace
