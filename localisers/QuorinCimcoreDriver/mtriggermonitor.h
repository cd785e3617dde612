// MTriggerMonitor: numbers the triggered positions of a scanning measurement by trigger period,
// from the time stamps WinRDS gives them (counters of fixed ticks, masked to their width): a
// missed trigger advances the number by more than one, a trigger much earlier than the
// expected frequency allows is refused.
#pragma once

#include "platform/types/wintypes.h"

class MTriggerMonitor {
 public:
  // mask: the time stamps' bits; tickLength: microseconds per tick.
  MTriggerMonitor(ULONG mask, double tickLength);

  // Starts a measurement at the expected frequency (Hz): ZeroExpectedTriggerFrequency for 0,
  // InvalidExpectedTriggerFrequency for a frequency that is not a finite number.
  void Initialise(double frequency);
  // The cycle number of a position with time stamp t: 1 for the first after Initialise, then
  // the previous number plus the periods since the previous stamp (rounded);
  // TriggerFasterThanExpected when that is 0, TimestampJumpedBack ("from", "to") when it is
  // negative, CycleNumberOutOfRange when the number would pass the largest signed 32-bit
  // value. An error leaves the monitor as it was.
  LONG GetCycleNumber(ULONG timestamp);

 private:
  ULONG m_mask;
  double m_tickLength;
  ULONG m_lastTimestamp = 0;
  LONG m_cycleNumber = 0;
  double m_cyclesPerTick = 0.0;
};
