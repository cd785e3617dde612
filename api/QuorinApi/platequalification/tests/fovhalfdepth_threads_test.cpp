// Purpose: the field of view's half depth that the position filter sets on the stripe filter
// thread is read by a step on another thread while stripes are judged, and each read sees one
// of the values written, never a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"

namespace fovhalfdepththreadstest {

TEST(FovHalfDepth, ReadWhileTheFilterThreadWritesIt) {
  // Fields of view 100 and 60 mm deep: half depths 50 and 30.
  MScanStripe2D deep = stripemaker::Line(11, -40, 100, 40, 100);
  stripemaker::SetFov(deep, 50, 150);
  MScanStripe2D shallow = stripemaker::Line(11, -40, 100, 40, 100);
  stripemaker::SetFov(shallow, 70, 130);
  MFilterStripePositionInFov filter(152, nullptr, MPoint2D(0, 0), 10);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      MScanStripe2D& s = i % 2 ? deep : shallow;
      DWORD code = 0;
      bool accepted = false;
      filter.Filter(s, code, accepted);
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    const double units = MFilterStripePositionInFov::ToFovUnits(15);
    ASSERT_TRUE(units == 0.3 || units == 0.5) << units;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(MFilterStripePositionInFov::ToFovUnits(15), 0.3);
}

}  // namespace fovhalfdepththreadstest
