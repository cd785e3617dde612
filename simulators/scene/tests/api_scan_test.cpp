// A scan's account of its cycles: the frames of each patch without a cycle, and the cycles no
// frame of a patch has or that repeat one.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "simulators/scene/scene_api_scan.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::pair<ULONG, ULONG>> cycles;  // patch, number, in the order retrieved
  std::vector<ULONG> ends;
  std::size_t lost, extra;
};

TEST(ScanRun, CountsTheFramesWithoutACycleAndTheCyclesBeyondOrRepeated) {
  const Case cases[] = {
      {"whole", {{1, 1}, {1, 2}, {1, 3}}, {3}, 0, 0},
      {"out of order but whole", {{1, 2}, {1, 1}, {1, 3}}, {3}, 0, 0},
      {"a frame lost", {{1, 1}, {1, 3}}, {3}, 1, 0},
      {"a cycle twice", {{1, 1}, {1, 2}, {1, 2}, {1, 3}}, {3}, 0, 1},
      {"trailing cycles after the end frame", {{1, 1}, {1, 2}, {1, 3}, {1, 4}}, {3}, 0, 1},
      {"an unnumbered cycle", {{1, 1}, {1, 0xFFFFFFFF}, {1, 2}}, {2}, 0, 1},
      {"two patches, each numbered from 1", {{4, 1}, {4, 2}, {5, 1}, {5, 2}, {5, 3}}, {2, 3}, 0, 0},
      {"the second patch short", {{4, 1}, {4, 2}, {5, 1}}, {2, 3}, 2, 0},
      {"a patch the scan did not make", {{1, 1}, {2, 1}}, {1}, 0, 1},
      {"nothing retrieved", {}, {5}, 5, 0},
  };
  for (const Case& c : cases) {
    scene::ScanRun run;
    run.ends = c.ends;
    for (const auto& [patch, number] : c.cycles) {
      scene::ScanCycle cycle;
      cycle.patch = patch;
      cycle.number = number;
      run.cycles.push_back(cycle);
    }
    EXPECT_EQ(run.Lost(), c.lost) << c.name;
    EXPECT_EQ(run.Extra(), c.extra) << c.name;
  }
}

}  // namespace
