// Modules loaded as data files from several threads at once share one handle.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/resources/tests/support.h"

using resources_test::SatellitePath;

// Every round starts with the file unloaded, because the round before it gave back all its
// references.
TEST(ModuleThreads, ConcurrentDataLoadsShareOneHandle) {
  const std::string path = SatellitePath("de-DE");
  for (int round = 0; round < 3; ++round) {
    std::array<HMODULE, 8> handles{};
    std::array<int, 8> lengths{};
    std::array<std::thread, 8> threads;
    for (std::size_t k = 0; k < threads.size(); ++k) {
      // Each thread takes its own copy of k, since the loop changes k while threads run, and
      // writes just its own slot of the arrays, so no lock is needed.
      threads[k] = std::thread([&, k] {
        handles[k] = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        char buffer[32];
        lengths[k] = LoadStringA(handles[k], 1, buffer, sizeof buffer);
      });
    }
    for (auto& t : threads) t.join();
    for (std::size_t k = 0; k < handles.size(); ++k) {
      EXPECT_EQ(handles[k], handles[0]);
      EXPECT_EQ(lengths[k], 10);
    }
    // Eight loads took eight references on one handle, so eight releases succeed and a ninth must
    // fail.
    for (HMODULE h : handles) EXPECT_TRUE(FreeLibrary(h));
    EXPECT_FALSE(FreeLibrary(handles[0]));  // the last release unloaded it
  }
}
