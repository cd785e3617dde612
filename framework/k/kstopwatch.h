// A millisecond stopwatch on the performance counter, or on a clock its owner gives (tests
// step one). Callers compare the low 32 bits of the elapsed time, unsigned.
#pragma once

#include <cstdint>
#include <functional>

class KStopwatch {
 public:
  // Milliseconds since some fixed point.
  using Clock = std::function<std::int64_t()>;

  explicit KStopwatch(Clock clock = {});
  void Restart();
  std::uint32_t ElapsedMs() const;

 private:
  std::int64_t Now() const;

  Clock m_clock;
  std::int64_t m_start = 0;
};
