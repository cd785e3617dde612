/*
 * Converts the ticks between two time stamps into whole trigger periods and adds them up as the
 * cycle number. Initialise must come first: it sets the periods per tick and clears the count, and
 * a count of 0 marks the next stamp as the first.
 */
#include "localisers/QuorinCimcoreDriver/mtriggermonitor.h"

#include <cmath>
#include <cstdint>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MTriggerMonitor);

MTriggerMonitor::MTriggerMonitor(ULONG mask, double tickLength)
    : m_mask(mask), m_tickLength(tickLength) {}

void MTriggerMonitor::Initialise(double frequency) {
  FLOW_METHOD(MTriggerMonitor, "Initialise");
  if (frequency == 0.0) FLOW_THROW_ERROR("ZeroExpectedTriggerFrequency");
  if (!std::isfinite(frequency)) FLOW_THROW_ERROR("InvalidExpectedTriggerFrequency");
  m_lastTimestamp = 0;
  m_cycleNumber = 0;
  // For example, ticks of 5000 microseconds at 60 Hz give 0.3 periods per tick; 7 ticks are then
  // 2.1 periods, so the number advances by 2 and one trigger was missed.
  m_cyclesPerTick = m_tickLength * frequency / 1000000.0;
}

LONG MTriggerMonitor::GetCycleNumber(ULONG timestamp) {
  FLOW_METHOD(MTriggerMonitor, "GetCycleNumber");
  if (m_cycleNumber == 0) {
    m_lastTimestamp = timestamp;
    m_cycleNumber = 1;
  } else {
    // Masking the unsigned difference keeps it right when the counter wraps: with mask 0xFFFF,
    // from 0xFFFE to 3 is 5 ticks.
    const auto ticks = static_cast<std::int32_t>((timestamp - m_lastTimestamp) & m_mask);
    // The integer part of the periods, within the range of the count.
    const double periods = std::trunc(ticks * m_cyclesPerTick + 0.5);
    // Clamped before the cast, because converting a double outside LONG's range is undefined.
    const LONG n = periods >= 2147483647.0    ? 2147483647
                   : periods <= -2147483648.0 ? static_cast<LONG>(-2147483647 - 1)
                                              : static_cast<LONG>(periods);
    if (n < 0) {
      FlowLogError(RootError, _T("TimestampJumpedBack"), __LINE__, flowScope_);
      MError error(_T("MTriggerMonitor"), _T("GetCycleNumber"), _T("TimestampJumpedBack"));
      error.AddParameter(_T("from"), m_lastTimestamp);
      error.AddParameter(_T("to"), timestamp);
      ThrowException(MException(error));
    }
    if (n == 0) FLOW_THROW_ERROR("TriggerFasterThanExpected");
    // A count that would pass the largest number ends the measurement instead of wrapping.
    if (n > 2147483647 - m_cycleNumber) FLOW_THROW_ERROR("CycleNumberOutOfRange");
    if (n > 1) FLOW_TIMING_POINT(static_cast<int>(n - 1), 0);  // the triggers missed
    m_cycleNumber += n;
    m_lastTimestamp = timestamp;
  }
  FLOW_TIMING_POINT(static_cast<int>(timestamp), static_cast<int>(m_cycleNumber));
  return m_cycleNumber;
}
