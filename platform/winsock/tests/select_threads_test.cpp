// select waits in poll: a thread blocked in select wakes when the peer sends, and an idle wait
// costs no processor time.
#include <ctime>
#include <future>
#include <thread>

#include "platform/winsock/tests/support.h"

namespace winsock {
namespace {

TEST(SelectThreads, WakesWhenThePeerSends) {
  testing::Library library;
  testing::Pair pair;
  testing::Connect(pair);
  auto waiter = std::async(std::launch::async, [&] { return testing::Wait(pair.server, false, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(send(pair.client, "x", 1, 0), 1);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 1);
}

TEST(SelectThreads, AnIdleWaitDoesNotSpin) {
  testing::Library library;
  testing::Pair pair;
  testing::Connect(pair);
  std::clock_t before = std::clock();
  EXPECT_EQ(testing::Wait(pair.server, false, 300), 0);
  double cpuMs = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  EXPECT_LT(cpuMs, 100.0);
}

}  // namespace
}  // namespace winsock
