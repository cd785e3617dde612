// Purpose: a pool of conversion workers runs every job of a batch exactly once, on the calling
// thread and its own threads, gives each worker index to one thread only, returns from Run only
// when the batch is done, and serves batch after batch.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mconversionworkers.h"

namespace {

TEST(ConversionWorkers, EveryJobRunsOnceOnItsWorkersThread) {
  for (int count : {1, 2, 5}) {
    SCOPED_TRACE(::testing::Message() << count << " workers");
    MConversionWorkers workers(count);
    EXPECT_EQ(workers.GetCount(), count);
    std::mutex lock;
    std::map<int, std::thread::id> threads;  // worker index: the one thread it ran on
    for (int batch = 0; batch < 50; ++batch) {
      const int jobs = batch % 7 + 1;
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(jobs));
      std::atomic<int> running{0};
      workers.Run(jobs, [&](int job, int worker) {
        ASSERT_GE(worker, 0);
        ASSERT_LT(worker, count);
        ++running;
        {
          std::lock_guard<std::mutex> guard(lock);
          const auto at = threads.emplace(worker, std::this_thread::get_id()).first;
          EXPECT_EQ(at->second, std::this_thread::get_id()) << "worker " << worker;
        }
        ++runs[static_cast<std::size_t>(job)];
        --running;
      });
      // Run has returned: every job ran once and none is still running.
      for (int j = 0; j < jobs; ++j) EXPECT_EQ(runs[static_cast<std::size_t>(j)].load(), 1) << "job " << j;
      EXPECT_EQ(running.load(), 0);
    }
    if (threads.count(0)) EXPECT_EQ(threads[0], std::this_thread::get_id());
  }
}

// Jobs of one batch run at the same time on several workers: each job waits (bounded) until
// all of them have started.
TEST(ConversionWorkers, JobsOfABatchRunTogether) {
  MConversionWorkers workers(4);
  std::atomic<int> started{0};
  std::atomic<int> together{0};
  workers.Run(4, [&](int, int) {
    ++started;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (started.load() == 4) ++together;
  });
  EXPECT_EQ(together.load(), 4);
}

TEST(ConversionWorkers, NoJobsAndAtLeastOneWorker) {
  MConversionWorkers workers(0);
  EXPECT_EQ(workers.GetCount(), 1);
  bool ran = false;
  workers.Run(0, [&](int, int) { ran = true; });
  EXPECT_FALSE(ran);
  workers.Run(1, [&](int job, int worker) { ran = job == 0 && worker == 0; });
  EXPECT_TRUE(ran);
}

}  // namespace
