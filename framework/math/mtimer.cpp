/*
 * Times intervals with the Windows performance counter: the frequency is read once at
 * construction, and Start has to store a reading before GetElapsedMs gives a meaningful
 * difference.
 */
#include "framework/math/mtimer.h"

#include "platform/time/clock.h"

MPerformanceTimer::MPerformanceTimer() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  m_frequency = frequency.QuadPart;
}

std::int64_t MPerformanceTimer::Start() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  m_start = now.QuadPart;
  return m_start;
}

std::int64_t MPerformanceTimer::GetElapsedMs() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (now.QuadPart - m_start) * 1000 / m_frequency;
}

void SleepMs(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
