// The aligner fed from two threads at once: every pair leaves exactly once, in trigger order.
#include <gtest/gtest.h>

#include <thread>

#include "api/QuorinApi/pipeline/mpositionstripealigner.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;

// Each thread sends its own numbers in rising order, but how the two interleave is left to chance,
// so either queue may run ahead.
TEST(MPositionStripeAligner, PositionsAndStripesFromTwoThreadsPairOnce) {
  constexpr LONG kCount = 3000;
  StripeSink sink;
  MPositionStripeAligner aligner(1000, 1000);
  aligner.SetSink(&sink);
  std::thread positions([&] {
    for (LONG i = 1; i <= kCount; ++i) aligner.Add(Position(i));
  });
  std::thread stripes([&] {
    for (LONG i = 1; i <= kCount; ++i) aligner.Add(Stripe(i));
  });
  positions.join();
  stripes.join();
  // Flushing after both joins sends out whatever is still queued. A pair that was split would then
  // appear as two entries with a -1, and break the count or the comparison.
  aligner.Flush();
  std::vector<std::pair<LONG, LONG>> pairs = sink.Pairs();
  ASSERT_EQ(pairs.size(), static_cast<size_t>(kCount));
  for (LONG i = 1; i <= kCount; ++i) {
    EXPECT_EQ(pairs[i - 1], std::make_pair(i, i)) << i;
  }
}
