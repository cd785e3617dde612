/*
 * Runs a worker thread that turns signalled handles into onSignal calls until its stop event is
 * set. Start fills the handle table before the thread runs, and Run then reads it without a lock.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/postthread.h"

#include <utility>

#include "platform/com/objbase.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

PostThread::PostThread(const TCHAR* unit, const TCHAR* location,
                       std::function<void(DWORD)> onSignal)
    : MThreadBase("PostThread"),
      m_unit(unit),
      m_location(location),
      m_onSignal(std::move(onSignal)) {}

// Joins before the members go, because Run still uses the handles and the callback.
PostThread::~PostThread() { Stop(); }

bool PostThread::Start(std::initializer_list<HANDLE> handles) {
  // With the stop event, 63 handles fill the 64 slots, the most one WaitForMultipleObjects call
  // accepts.
  if (IsRunning() || handles.size() > 63) return false;
  // The wait reports the lowest signalled index, so slot 0 gives the stop event precedence.
  m_handles[0] = GetStopEvent();
  m_count = 1;
  for (HANDLE h : handles) m_handles[m_count++] = h;
  return MThreadBase::Start();
}

bool PostThread::Stop() {
  if (!GetThreadHandle()) return false;
  const JoinResult result = MThreadBase::Stop();
  if (result != JoinResult::kJoined) {
    LogServiceError(m_unit, __LINE__, m_location,
                    MString(result == JoinResult::kOwnThread ? _T("Stop on the thread itself")
                                                             : _T("The thread did not end in time")));
  }
  return result == JoinResult::kJoined;
}

void PostThread::Run() {
  SERVICE_FLOW_SCOPE(m_unit, m_location);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RunWaitLoop(
      m_count, [this] { return WaitForMultipleObjects(m_count, m_handles, FALSE, INFINITE); },
      [this](DWORD result) {
        if (result == WAIT_OBJECT_0) return false;
        try {
          // Skips the stop event's slot: WAIT_OBJECT_0 + 2 becomes index 1, the second given
          // handle.
          m_onSignal(result - WAIT_OBJECT_0 - 1);
        } catch (...) {
          // A failure while handing over one item never ends the thread.
          LogServiceError(m_unit, __LINE__, m_location,
                          MString(_T("An unhandled exception has been caught.")));
        }
        return true;
      },
      [this] { LogServiceError(m_unit, __LINE__, m_location, MString(_T("The wait failed"))); });
  CoUninitialize();
}
