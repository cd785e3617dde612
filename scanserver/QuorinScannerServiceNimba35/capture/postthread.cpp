#include "scanserver/QuorinScannerServiceNimba35/capture/postthread.h"

#include <utility>

#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"

PostThread::PostThread(const TCHAR* unit, const TCHAR* location,
                       std::function<void(DWORD)> onSignal)
    : m_unit(unit),
      m_location(location),
      m_onSignal(std::move(onSignal)),
      m_eventStopThread(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

PostThread::~PostThread() {
  Stop();
  CloseHandle(m_eventStopThread);
}

bool PostThread::Start(std::initializer_list<HANDLE> handles) {
  if (m_hThread || handles.size() > 63) return false;
  ResetEvent(m_eventStopThread);
  m_handles[0] = m_eventStopThread;
  m_count = 1;
  for (HANDLE h : handles) m_handles[m_count++] = h;
  m_hThread = CreateThread(nullptr, 0, &PostThread::ThreadFunction, this, 0, nullptr);
  return m_hThread != nullptr;
}

bool PostThread::Stop() {
  if (!m_hThread) return false;
  SetEvent(m_eventStopThread);
  if (WaitForSingleObject(m_hThread, INFINITE) != WAIT_OBJECT_0) return false;
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  return true;
}

DWORD WINAPI PostThread::ThreadFunction(LPVOID self) {
  static_cast<PostThread*>(self)->Run();
  return 0;
}

void PostThread::Run() {
  SERVICE_FLOW_SCOPE(m_unit, m_location);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    const DWORD result = WaitForMultipleObjects(m_count, m_handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) break;
    if (result <= WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + m_count) continue;
    try {
      m_onSignal(result - WAIT_OBJECT_0 - 1);
    } catch (...) {
      // A failure while handing over one item never ends the thread.
      LogServiceError(m_unit, __LINE__, m_location,
                      MString(_T("An unhandled exception has been caught.")));
    }
  }
  CoUninitialize();
}
