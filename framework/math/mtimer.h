// The high-resolution interval timer and the millisecond sleep.
#pragma once

#include <cstdint>

class MPerformanceTimer {
 public:
  // Reads the counter frequency; the start is 0 until Start.
  MPerformanceTimer();
  // Takes the current counter value as the start and returns it.
  std::int64_t Start();
  // (counter now - start) x 1000 / frequency, truncated.
  std::int64_t GetElapsedMs() const;

 private:
  std::int64_t m_start = 0;
  std::int64_t m_frequency = 0;
};

// Suspends the calling thread; 0 gives up the rest of the time slice.
void SleepMs(int milliseconds);
