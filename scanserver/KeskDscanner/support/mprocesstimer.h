// MProcessTimer: a stopwatch of the process's wall time and processor time over one or more
// runs, with its activity report. Not shared between threads.
#pragma once

#include "framework/core/mstring.h"

class MProcessTimer {
 public:
  // Nothing while running.
  void Start();
  // Adds the run to the totals.
  void Stop();
  // A new start with the totals cleared; running or not stays as it was.
  void Restart();
  // Seconds: the totals plus, while running, the current run.
  double GetElapsedTime() const;
  double GetCpuTime() const;
  // Of the finished runs: processor time in percent of wall time (-1 before any), and the
  // wall time not spent on the processor.
  double GetActivity() const;
  double GetIdleTime() const;
  // "<label>:\t<elapsed> Elaps\t<cpu> CPU\t<idle> Idle\t<activity> % Activity" after indent
  // spaces, for the module's debug print.
  MString Format(const TCHAR* label, int indent) const;
  // Goes to the module's debug print, which keeps nothing.
  void Print(const TCHAR* label, int indent) const;

 private:
  static double CpuNow();
  static double WallNow();

  double m_cpuStart = 0;
  double m_wallStart = 0;
  double m_cpuTotal = 0;
  double m_wallTotal = 0;
  bool m_running = false;
};
