// Client threads that initialise and disable one facet at the same time, each with channels of
// its own: every call succeeds, nothing races, and the facet measures afterwards, on the tactile
// and the raw scanning facet.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/tests/support/facettest.h"

namespace {

constexpr int kActivationRounds = 10;
// The threads stop at the latest then, so that a hang fails the test instead.
constexpr auto kActivationDeadline = std::chrono::seconds(120);

// One thread per channel list, each initialising the facet with its list and disabling it
// kActivationRounds times, all released at once. Disable always succeeds; Initialise succeeds or, while
// another thread's run holds the device, fails with the device's BadState only. Then the facet
// measures with the last list.
template <class Facet>
void ActivateFromThreads(Facet* facet, const std::vector<std::vector<Channel>>& lists) {
  std::atomic<int> initialised{0};
  std::atomic<int> refused{0};
  std::atomic<int> failedDisables{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  const auto deadline = std::chrono::steady_clock::now() + kActivationDeadline;
  std::vector<std::thread> threads;
  for (std::vector<Channel> list : lists) {
    threads.emplace_back([&, list]() mutable {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      ++ready;
      while (!go && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      for (int i = 0; i < kActivationRounds && std::chrono::steady_clock::now() < deadline; ++i) {
        IQuorinApiError* error = nullptr;  // the recorder makes none; it keeps the names
        if (facet->Initialise(static_cast<ULONG>(list.size()), list.data(), &error) == S_OK) {
          ++initialised;
        } else {
          ++refused;
        }
        if (facet->Disable(&error) != S_OK) ++failedDisables;
      }
      CoUninitialize();
    });
  }
  while (ready < static_cast<int>(lists.size()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(failedDisables, 0);
  EXPECT_GT(initialised, 0);
  EXPECT_EQ(facettest::ErrorObjects::Chains(),
            std::vector<std::vector<std::string>>(
                refused, {"MHandheldMeasurementDevice.Initialise:BadState"}));

  std::vector<Channel> last = lists.back();
  ASSERT_EQ(facet->Initialise(static_cast<ULONG>(last.size()), last.data(), nullptr), S_OK);
  facettest::ExpectMeasures(facet);
}

using TactileActivation = facettest::TactileFacetTest;
using RawScanningActivation = facettest::RawScanningFacetTest;

}  // namespace

TEST_F(TactileActivation, ThreadsInitialiseAndDisableOneFacet) {
  ActivateFromThreads(facet.p,
                      {{TactileTracking}, {TactileTrigger}, {TactileTracking, TactileTrigger}});
}

TEST_F(RawScanningActivation, ThreadsInitialiseAndDisableOneFacet) {
  ActivateFromThreads(facet.p,
                      {{ScanningTracking}, {ScanningTrigger}, {ScanningTracking, ScanningTrigger}});
}
