// Purpose: every thread has an error tree of its own; failures on two threads at once never
// show in each other's tree.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/k/kerrors.h"

namespace {

TEST(ErrorTreeThreads, TwoThreadsFailingAtOnceSeeOnlyTheirOwnTree) {
  constexpr int kRounds = 2000;
  std::atomic<int> ready{0};
  std::atomic<int> mixed{0};
  auto fail = [&](int code) {
    KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int i = 0; i < kRounds; ++i) {
      KErrorHandler::GetForCurrentThread()->SetRootError(code, std::to_string(code));
      KErrorHandler::GetForCurrentThread()->SetError(code + 1, "cascade");
      if (KErrorHandler::GetForCurrentThread() != tree || tree->GetCode(0) != code ||
          tree->GetErrorCodeList() != std::to_string(code) + ":" + std::to_string(code + 1)) {
        mixed.fetch_add(1);
      }
    }
  };
  std::thread a(fail, 2100), b(fail, 4000);
  a.join();
  b.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
