// MServerShutdownWatchdog: follows the service's clients by their lifetick responders. Once a
// period it calls each responder's lifetick; a failing call means the client's process is gone:
// its responder is dropped, the error "OnLifetick" is flow-logged and dismissed, and the
// server-gone callback is told which lifetick went. When the last responder has gone, the
// watchdog counts a number of further periods and then runs its callback. Both callbacks run on
// the watchdog thread, without its mutex, and are given the thread's stop event as abort event.
// The lifeticks are called without the watchdog's mutex, so a slow responder never holds up
// AddServer or RemoveServer. AddServer and RemoveServer are traced with the server's address;
// the thread is "Watchdog thread" in the flow log.
#pragma once

#include <functional>
#include <list>

#include "framework/core/menginethread.h"
#include "framework/core/mmutex.h"
#include "platform/com/comptr.h"
#include "scanserver/interfaces/scannerservice.h"

class MServerShutdownWatchdog : public MEngineThread {
 public:
  using Callback = std::function<LONG(HANDLE abortEvent)>;
  using ServerGone = std::function<void(ILifetick* server, HANDLE abortEvent)>;

  MServerShutdownWatchdog(DWORD periodMs, LONG threshold, Callback callback, ServerGone serverGone,
                          IThreadErrorHandler* crashHandler);
  ~MServerShutdownWatchdog() override;

  // Watches server (again, when it already is); "ArgumentNull" for none. Disarms the countdown.
  void AddServer(ILifetick* server);
  // Stops watching the first entry that is this object; nothing when there is none.
  void RemoveServer(ILifetick* server);
  // One tick: the countdown, or one lifetick for each server.
  void OnTimer();

  size_t GetNumServers();

 protected:
  void ThreadFunction() override;

 private:
  // Under the mutex: erases the first entry that is server, when there is one.
  void EraseFirst(ILifetick* server);
  // Under the mutex.
  void EraseMonitoredServer(std::list<CComPtr<ILifetick>>::iterator position);

  MMutex m_mutex;
  std::list<CComPtr<ILifetick>> m_servers;
  const DWORD m_period;
  const LONG m_threshold;
  bool m_countdownArmed = false;
  LONG m_count = 0;
  Callback m_callback;
  ServerGone m_serverGone;
};
