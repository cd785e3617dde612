/*
 * Runs one thread that either polls the registered clients or counts idle periods down, never both
 * in a tick. The armed flag chooses: only erasing the last entry of the list sets it, so a
 * watchdog that has never had a server doesn't count down. AddServer clears it from a client's
 * thread, while OnTimer clears it when the count is reached. The list, flag and count are touched
 * under the mutex alone, and the calls out of OnTimer work on copies.
 */
#include "scanserver/QuorinScannerServiceNimba35/control/mservershutdownwatchdog.h"

#include <utility>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MServerShutdownWatchdog);

MServerShutdownWatchdog::MServerShutdownWatchdog(DWORD periodMs, LONG threshold, Callback callback,
                                                 ServerGone serverGone,
                                                 IThreadErrorHandler* crashHandler)
    : MEngineThread(crashHandler),
      m_period(periodMs),
      m_threshold(threshold),
      m_callback(std::move(callback)),
      m_serverGone(std::move(serverGone)) {}

// Stops the thread while the mutex, the list and the callbacks that OnTimer uses still exist; the
// base destructor runs after they are gone.
MServerShutdownWatchdog::~MServerShutdownWatchdog() { ForceStop(); }

void MServerShutdownWatchdog::AddServer(ILifetick* server) {
  FLOW_METHOD_VALUES(MServerShutdownWatchdog, "AddServer", 0, 0, server);
  if (!server) {
    throw MException(MError(_T("MServerShutdownWatchdog"), _T("AddServer"), _T("ArgumentNull")));
  }
  MMutexLock lock(m_mutex);
  // The count keeps its value here, since arming zeroes it: three ticks counted before a new
  // client arrives don't shorten the next countdown.
  m_countdownArmed = false;
  m_servers.emplace_back(server);
}

void MServerShutdownWatchdog::RemoveServer(ILifetick* server) {
  FLOW_METHOD_VALUES(MServerShutdownWatchdog, "RemoveServer", 0, 0, server);
  MMutexLock lock(m_mutex);
  EraseFirst(server);
}

void MServerShutdownWatchdog::EraseFirst(ILifetick* server) {
  for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
    if (it->p == server) {
      EraseMonitoredServer(it);
      return;
    }
  }
}

void MServerShutdownWatchdog::EraseMonitoredServer(std::list<CComPtr<ILifetick>>::iterator position) {
  m_servers.erase(position);
  if (m_servers.empty()) {
    m_count = 0;
    m_countdownArmed = true;
  }
}

void MServerShutdownWatchdog::OnTimer() {
  FLOW_METHOD(MServerShutdownWatchdog, "OnTimer");
  std::vector<CComPtr<ILifetick>> servers;
  bool runCallback = false;
  {
    MMutexLock lock(m_mutex);
    if (m_countdownArmed) {
      // With a threshold of 5 the fifth tick after arming gets here. Disarming makes the callback
      // run once for each time the list empties.
      if (++m_count >= m_threshold) {
        m_countdownArmed = false;
        runCallback = true;
      }
    } else {
      // The copies hold references, so a responder removed by another thread during the loop stays
      // alive until its call returns.
      servers.assign(m_servers.begin(), m_servers.end());
    }
  }
  if (runCallback) {
    if (m_callback) m_callback(GetStopEvent());
    return;
  }
  for (CComPtr<ILifetick>& server : servers) {
    if (SUCCEEDED(server->Lifetick())) continue;
    // The client has gone: drop one entry of it, log the failure, say which went and leave the
    // others to the next tick.
    {
      MMutexLock lock(m_mutex);
      // Finds nothing when RemoveServer came first; the callback below still runs. A server added
      // twice loses one entry per failing tick.
      EraseFirst(server);
    }
    static const TCHAR kOnLifetick[] = _T("OnLifetick");
    FlowLogError(CascadeError, kOnLifetick, __LINE__, flowScope_);
    FLOW_DISMISSED();
    if (m_serverGone) m_serverGone(server, GetStopEvent());
    return;
  }
}

size_t MServerShutdownWatchdog::GetNumServers() {
  MMutexLock lock(m_mutex);
  return m_servers.size();
}

void MServerShutdownWatchdog::ThreadFunction() {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Watchdog thread"));
  }
  SignalThreadStarted();
  while (!IsStopRequested()) {
    // The second check keeps a stop requested during the wait from starting another tick.
    if (!WaitForEvents(m_period) && !IsStopRequested()) OnTimer();
  }
}
