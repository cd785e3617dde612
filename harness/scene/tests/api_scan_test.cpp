// A scan's account of its cycles: the frames of a patch without a cycle, and the cycles that
// break a patch's order (its lines numbered from 1, each once, then only poses without a line).
#include <gtest/gtest.h>

#include <vector>

#include "harness/scene/scene_api_scan.h"

namespace {

constexpr ULONG kNoLine = scene::ScanRun::kNoLine;

struct Cycle {
  ULONG patch, number;
  std::size_t points;
};

struct Case {
  const char* name;
  std::vector<Cycle> cycles;  // in the order retrieved
  std::vector<ULONG> ends;
  std::size_t lost, outOfOrder;
};

TEST(ScanRun, CountsTheFramesWithoutACycleAndTheCyclesOutOfTheirPatchsOrder) {
  const Case cases[] = {
      {"whole", {{1, 1, 5}, {1, 2, 5}, {1, 3, 5}}, {3}, 0, 0},
      {"lines, then poses without a line", {{1, 1, 5}, {1, 2, 5}, {1, kNoLine, 0}}, {3}, 0, 0},
      {"more cycles than frames", {{1, 1, 5}, {1, kNoLine, 0}, {1, kNoLine, 0}}, {2}, 0, 0},
      {"the last frame without a cycle", {{1, 1, 5}, {1, 2, 5}}, {3}, 1, 0},
      {"a line lost between", {{1, 1, 5}, {1, 3, 5}, {1, 4, 5}}, {3}, 0, 1},
      {"a line twice", {{1, 1, 5}, {1, 2, 5}, {1, 2, 5}}, {3}, 0, 1},
      {"lines swapped", {{1, 2, 5}, {1, 1, 5}, {1, 3, 5}}, {3}, 0, 3},
      {"a line after a pose without one", {{1, 1, 5}, {1, kNoLine, 0}, {1, 3, 5}}, {3}, 0, 1},
      {"a pose without a line with points", {{1, 1, 5}, {1, kNoLine, 2}}, {2}, 0, 1},
      {"two patches, each from 1", {{4, 1, 5}, {4, 2, 5}, {5, 1, 5}, {5, kNoLine, 0}}, {2, 2}, 0, 0},
      {"the second patch short", {{4, 1, 5}, {4, 2, 5}, {5, 1, 5}}, {2, 3}, 2, 0},
      {"a patch without cycles", {{4, 1, 5}}, {1, 4}, 4, 0},
      {"nothing retrieved", {}, {5}, 5, 0},
  };
  for (const Case& c : cases) {
    scene::ScanRun run;
    run.ends = c.ends;
    for (const Cycle& cycle : c.cycles) {
      scene::ScanCycle made;
      made.patch = cycle.patch;
      made.number = cycle.number;
      made.points.resize(cycle.points);
      run.cycles.push_back(made);
    }
    EXPECT_EQ(run.Lost(), c.lost) << c.name;
    EXPECT_EQ(run.OutOfOrder(), c.outOfOrder) << c.name;
  }
}

}  // namespace
