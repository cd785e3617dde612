// COM apartments: initialisation counted per thread, bad arguments and threads' own and implicit
// apartments.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/objbase.h"

namespace {

// Checks how initialising and leaving an apartment pair up, on the test's own thread and on
// short-lived helper threads, with platform::ThreadHasApartment as the probe. A successful
// initialisation, S_FALSE included, needs its own CoUninitialize, while RPC_E_CHANGED_MODE adds
// nothing to the count. The tests share one thread, so each has to leave it without an apartment
// for the next.
TEST(ApartmentTest, InitialisationIsCountedPerThread) {
  EXPECT_FALSE(platform::ThreadHasApartment());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  EXPECT_TRUE(platform::ThreadHasApartment());
  CoUninitialize();
  EXPECT_FALSE(platform::ThreadHasApartment());
  CoUninitialize();  // one too many: nothing happens
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(ApartmentTest, BadArguments) {
  int reserved = 0;
  EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
  EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  EXPECT_FALSE(platform::ThreadHasApartment());
}

TEST(ApartmentTest, ThreadsHaveTheirOwnApartmentsAndShareTheImplicitOne) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  HRESULT other = E_FAIL;
  bool otherHadApartment = true;
  // Joining before the results are read makes the captured variables safe to share without a lock.
  std::thread([&] {
    otherHadApartment = platform::ThreadHasApartment();
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // not RPC_E_CHANGED_MODE
    CoUninitialize();
  }).join();
  EXPECT_FALSE(otherHadApartment);
  EXPECT_EQ(other, S_OK);
  CoUninitialize();

  // While one thread is in the multithreaded apartment, the others belong to it implicitly.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  bool implicit = false;
  std::thread([&] { implicit = platform::ThreadHasApartment(); }).join();
  EXPECT_TRUE(implicit);
  CoUninitialize();
  std::thread([&] { implicit = platform::ThreadHasApartment(); }).join();
  EXPECT_FALSE(implicit);
}

TEST(ApartmentTest, ThreadEndingInsideItsApartmentLeavesIt) {
  // The thread ends without CoUninitialize. If its membership outlived it, this thread would still
  // count as implicitly in the multithreaded apartment.
  std::thread([] { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }).join();
  EXPECT_FALSE(platform::ThreadHasApartment());
}

}  // namespace
