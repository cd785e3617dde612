// The trigger monitor: cycle numbers from 24-bit time stamps of 4999 us ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "localisers/QuorinCimcoreDriver/mtriggermonitor.h"
#include "localisers/QuorinCimcoreDriver/tests/support/chain.h"

namespace {

using cimcoretest::Joined;
using cimcoretest::Parameter;
using cimcoretest::Raised;

TEST(CimcoreTriggerMonitor, NumbersByPeriodAndRefusesAnEarlyTrigger) {
  // The arguments are the highest time stamp, after which the count wraps, and the length of a
  // tick in microseconds.
  MTriggerMonitor monitor(0xFFFFFF, 4999.0);
  monitor.Initialise(100.0);  // 0.4999 periods per tick
  EXPECT_EQ(monitor.GetCycleNumber(1000), 1);
  // Ticks are turned into periods and rounded: 2 ticks are 0.9998 periods, so the number rises by
  // 1, and the 4 ticks that follow are 1.9996, so it rises by 2. A single tick is 0.4999, which
  // rounds to 0 and is refused.
  EXPECT_EQ(monitor.GetCycleNumber(1002), 2);
  EXPECT_EQ(monitor.GetCycleNumber(1006), 4) << "one trigger missed";
  const MException early = Raised([&] { monitor.GetCycleNumber(1007); });
  EXPECT_EQ(Joined(early), "MTriggerMonitor.GetCycleNumber:TriggerFasterThanExpected");
  // Counted from 1006, the last accepted stamp. Counted from the refused 1007 it would be one tick
  // again and would be refused too.
  EXPECT_EQ(monitor.GetCycleNumber(1008), 5) << "the refused stamp left the monitor as it was";
}

TEST(CimcoreTriggerMonitor, AStampBelowThePreviousIsAWrap) {
  MTriggerMonitor monitor(0xFFFFFF, 4999.0);
  monitor.Initialise(100.0);
  EXPECT_EQ(monitor.GetCycleNumber(0xFFFFFE), 1);
  // From 0xFFFFFE to 2 is 4 ticks modulo 0x1000000, or 1.9996 periods, so 1 becomes 3.
  EXPECT_EQ(monitor.GetCycleNumber(2), 3) << "4 ticks across the wrap are two periods";
}

TEST(CimcoreTriggerMonitor, ANegativeFrequencyJumpsBack) {
  MTriggerMonitor monitor(0xFFFFFF, 4999.0);
  // Initialise accepts a negative frequency. The error comes with the second stamp, where 10 ticks
  // make about -5 periods.
  monitor.Initialise(-100.0);
  EXPECT_EQ(monitor.GetCycleNumber(1000), 1);
  const MException back = Raised([&] { monitor.GetCycleNumber(1010); });
  EXPECT_EQ(Joined(back), "MTriggerMonitor.GetCycleNumber:TimestampJumpedBack");
  EXPECT_EQ(Parameter(back, "MTriggerMonitor.GetCycleNumber:TimestampJumpedBack", "from"), "1000");
  EXPECT_EQ(Parameter(back, "MTriggerMonitor.GetCycleNumber:TimestampJumpedBack", "to"), "1010");
}

TEST(CimcoreTriggerMonitor, InitialiseRefusesZeroAndWhatIsNoNumber) {
  MTriggerMonitor monitor(0xFFFFFF, 4999.0);
  EXPECT_EQ(Joined(Raised([&] { monitor.Initialise(0.0); })),
            "MTriggerMonitor.Initialise:ZeroExpectedTriggerFrequency");
  for (double f : {std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Joined(Raised([&] { monitor.Initialise(f); })),
              "MTriggerMonitor.Initialise:InvalidExpectedTriggerFrequency");
  }
  // Very small and very large frequencies are accepted; only zero, NaN and infinity are refused.
  for (double f : {1e-9, 60.0, 1e9}) {
    EXPECT_EQ(Joined(Raised([&] { monitor.Initialise(f); })), "") << f;
  }
}

TEST(CimcoreTriggerMonitor, InitialiseStartsTheNumbersAgain) {
  MTriggerMonitor monitor(0xFFFFFF, 4999.0);
  monitor.Initialise(200.0);  // 0.9998 periods per tick
  EXPECT_EQ(monitor.GetCycleNumber(5), 1);
  EXPECT_EQ(monitor.GetCycleNumber(8), 4);
  monitor.Initialise(200.0);
  // Without the restart, the 92 ticks since stamp 8 would have taken the number from 4 to 96.
  EXPECT_EQ(monitor.GetCycleNumber(100), 1);
  EXPECT_EQ(monitor.GetCycleNumber(101), 2);
}

TEST(CimcoreTriggerMonitor, AHugeGapStaysInRange) {
  MTriggerMonitor monitor(0xFFFFFFFF, 4999.0);
  monitor.Initialise(1e3);  // 4.999 periods per tick
  EXPECT_EQ(monitor.GetCycleNumber(0), 1);
  // 0x7FFFFFFF ticks are about 1.07e10 periods, more than a signed 32-bit number can hold.
  EXPECT_EQ(Joined(Raised([&] { monitor.GetCycleNumber(0x7FFFFFFF); })),
            "MTriggerMonitor.GetCycleNumber:CycleNumberOutOfRange")
      << "the number does not wrap";
}

}  // namespace
