/*
 * Accumulates wall and processor time over start/stop runs. Start notes both clocks, Stop adds the
 * differences to the totals, and the getters read those totals, some adding the run in progress.
 */
#include "scanserver/KeskDscanner/support/mprocesstimer.h"

#include <ctime>

double MProcessTimer::CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double MProcessTimer::WallNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The integer division cuts to whole milliseconds: 1,999,999 ns counts as 0.001 s.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000000) / 1000.0;
}

void MProcessTimer::Start() {
  if (m_running) return;
  m_cpuStart = CpuNow();
  m_wallStart = WallNow();
  m_running = true;
}

void MProcessTimer::Stop() {
  if (!m_running) return;
  m_cpuTotal += CpuNow() - m_cpuStart;
  m_wallTotal += WallNow() - m_wallStart;
  m_running = false;
}

void MProcessTimer::Restart() {
  m_cpuStart = CpuNow();
  m_wallStart = WallNow();
  m_cpuTotal = 0;
  m_wallTotal = 0;
}

double MProcessTimer::GetElapsedTime() const { return m_wallTotal + (m_running ? WallNow() - m_wallStart : 0.0); }

double MProcessTimer::GetCpuTime() const { return m_cpuTotal + (m_running ? CpuNow() - m_cpuStart : 0.0); }

// With 2 s wall and 3 s of processor time, possible with several busy threads, this gives 150 and
// GetIdleTime gives -1.
double MProcessTimer::GetActivity() const { return m_wallTotal == 0 ? -1.0 : m_cpuTotal / m_wallTotal * 100.0; }

double MProcessTimer::GetIdleTime() const { return m_wallTotal - m_cpuTotal; }

MString MProcessTimer::Format(const TCHAR* label, int indent) const {
  MString line;
  // The empty string padded to width indent makes the leading spaces; a negative indent counts as
  // 0.
  line.Format(_T("%*s%s:\t%.3f Elaps\t%.3f CPU\t%.3f Idle\t%.3f %% Activity\n"), indent < 0 ? 0 : indent, _T(""),
              label, GetElapsedTime(), GetCpuTime(), GetIdleTime(), GetActivity());
  return line;
}

void MProcessTimer::Print(const TCHAR* label, int indent) const { (void)Format(label, indent); }
