// cTextLogger: the driver's text logs, one logger per process. Writers format their line on
// their own thread and queue it with its performance-counter time; the logger's thread (below
// normal priority) writes the queue every 100 ms. Log 0 is the default log (the driver's, which
// the arm library writes into as well).
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "framework/core/mstring.h"
#include "localisers/QuorinArvoServer/cthreadbase.h"

class cTextLogger {
 public:
  static cTextLogger& GetInstance();
  // Closes every log after writing its lines.
  ~cTextLogger();

  // Opens a log (closing one open under the id first): "%s" in the template becomes the local
  // time "%Y_%m_%d_%H_%M" (no template: "Log_%s.txt"); missing folders are made; the file is
  // appended to. The id (0 for the default log), or -1 when it cannot be opened.
  int Open(const TCHAR* fileTemplate, bool defaultId, bool timeStamps, bool lineEnds);
  void Close(int id);
  // Nothing when the id has no open log.
  void Write(int id, const TCHAR* format, ...);
  void WriteLine(int id, const TCHAR* text);
  void SetDebuggerOutput(int id, bool on);
  bool IsOpen(int id);
  // Writes what is queued now (the thread does it every 100 ms).
  void Flush();

 private:
  struct Log;
  struct Record {
    int id;
    double time;
    MString text;
  };

  cTextLogger();
  static DWORD ThreadMain(LPVOID self);
  void Drain();
  void CloseLocked(int id);

  CRITICAL_SECTION m_lock;
  std::map<int, std::unique_ptr<Log>> m_logs;
  std::deque<Record> m_queue;
  std::atomic<bool> m_running{false};
  int m_nextId = 1;
  HANDLE m_thread = nullptr;
  HANDLE m_done;
};

// Seconds of the performance counter.
double PerformanceSeconds();
