// The millisecond stopwatch.
#include "framework/k/kstopwatch.h"

#include "platform/time/clock.h"

// Measures from a reading taken at construction or at the latest Restart().
KStopwatch::KStopwatch(Clock clock) : m_clock(std::move(clock)) { Restart(); }

std::int64_t KStopwatch::Now() const {
  if (m_clock) return m_clock();
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Multiplying first keeps whole milliseconds: 15000 counts at 10000000 per second give 1, not 0.
  return count.QuadPart * 1000 / frequency.QuadPart;
}

void KStopwatch::Restart() { m_start = Now(); }

std::uint32_t KStopwatch::ElapsedMs() const { return static_cast<std::uint32_t>(Now() - m_start); }
