#include "framework/core/menginethread.h"

#include <cerrno>

#include "framework/core/crashguard.h"
#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/thread_priority.h"
#include "platform/sync/wait.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"

FLOW_CLASS(MEngineThread);

namespace {

const TCHAR kChangeState[] = _T("ChangeState");
const TCHAR kSignalThreadStarted[] = _T("SignalThreadStarted");
const TCHAR* const kStateNames[] = {_T("Inactive"), _T("Starting"), _T("Running"), _T("Stopping")};

thread_local bool t_engineThread = false;

// The methods that log single events without a scope.
struct MethodNames {
  MethodNames() {
    if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
      registry->RegisterMethodName(kFlowClass_MEngineThread, kChangeState, kChangeState);
      registry->RegisterMethodName(kFlowClass_MEngineThread, kSignalThreadStarted,
                                   kSignalThreadStarted);
    }
  }
};
const MethodNames methodNames;

// Logs the root error at line and raises it from scope's method; error is a static text.
[[noreturn]] void Raise(const MFlowTraceScope& scope, int line, const TCHAR* error,
                        const TCHAR* parameter = nullptr, ULONG value = 0) {
  FlowLogError(RootError, error, line, scope);
  MError e(scope.GetClassName(), scope.GetMethodName(), error);
  if (parameter) e.AddParameter(parameter, value);
  ThrowException(MException(e));
}

// Raises the error of a wait result that names none of the count handles waited for and is
// no time-out. Stop's "Abandoned" carries no status.
[[noreturn]] void RaiseWaitError(const MFlowTraceScope& scope, int line, DWORD result,
                                 DWORD count, bool abandonedStatus = true) {
  if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
    if (!abandonedStatus) Raise(scope, line, _T("Abandoned"));
    Raise(scope, line, _T("Abandoned"), _T("status"), result);
  }
  if (result == WAIT_FAILED) Raise(scope, line, _T("WaitFailed"), _T("winErrorCode"), GetLastError());
  Raise(scope, line, _T("Unexpected"), _T("status"), result);
}

}  // namespace

MEngineThread::MEngineThread(IThreadErrorHandler* errorHandler)
    : m_flushEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_stopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_startedEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_flushDoneEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
      m_errorHandler(errorHandler) {
  FLOW_METHOD(MEngineThread, "MEngineThread");
  AddEvent(m_flushEvent, new MCallbackFunctorImp<MEngineThread>(this, &MEngineThread::FlushWrapper));
  AddEvent(m_stopEvent, new MCallbackFunctorImp<MEngineThread>(this, &MEngineThread::StopWrapper));
  FLOW_CONSTRUCTED();
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    for (int state = Inactive; state <= Stopping; ++state) {
      registry->RegisterStateName(kFlowClass_MEngineThread, state, kStateNames[state]);
    }
  }
}

MEngineThread::~MEngineThread() {
  FLOW_METHOD(MEngineThread, "~MEngineThread");
  FLOW_DESTROYING();
  ForceStop();
  m_callbacks.clear();
  CloseHandle(m_flushDoneEvent);
  CloseHandle(m_startedEvent);
  CloseHandle(m_stopEvent);
  CloseHandle(m_flushEvent);
}

void MEngineThread::Start() {
  FLOW_METHOD(MEngineThread, "Start");
  // The worker is asked before the lock: an owner inside Start, Stop or Flush holds the lock
  // while it waits for the worker, so the worker must never wait for it.
  if (IsWorkerThread()) Raise(flowScope_, __LINE__, _T("AlreadyRunning"));
  MMutexLock lock(m_mutex);
  if (IsActive()) Raise(flowScope_, __LINE__, _T("AlreadyRunning"));
  ResetEvent(m_stopEvent);
  // No thread runs now, so a request left over from an earlier run is void.
  ResetEvent(m_flushEvent);
  ResetEvent(m_flushDoneEvent);
  ResetEvent(m_startedEvent);

  if (!m_worker.Start()) {
    Raise(flowScope_, __LINE__, _T("BeginThread"), _T("errno"), static_cast<ULONG>(errno));
  }
  m_threadHandle = m_worker.GetThreadHandle();
  ChangeState(Starting);

  try {
    const HANDLE handles[2] = {m_startedEvent, m_threadHandle};
    DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0 + 1) Raise(flowScope_, __LINE__, _T("ThreadExitedUnexpectedly"));
    if (result != WAIT_OBJECT_0) RaiseWaitError(flowScope_, __LINE__, result, 2);
  } catch (const MException&) {
    ForceStop();
    throw;
  }
  ChangeState(Running);
}

void MEngineThread::Stop() {
  FLOW_METHOD(MEngineThread, "Stop");
  if (IsWorkerThread()) Raise(flowScope_, __LINE__, _T("CannotStopSelf"));
  MMutexLock lock(m_mutex);
  if (!IsActive()) return;
  ChangeState(Stopping);
  SetEvent(m_stopEvent);
  DWORD result = WaitForSingleObject(m_threadHandle, INFINITE);
  if (result != WAIT_OBJECT_0) RaiseWaitError(flowScope_, __LINE__, result, 1, false);
  ReleaseThread();
  ChangeState(Inactive);
}

void MEngineThread::ForceStop() {
  FLOW_METHOD(MEngineThread, "ForceStop");
  FLOW_TIMING_POINT(0, 0);
  if (IsWorkerThread()) {
    // The worker can neither join itself nor wait for the lock: it asks for the stop, and the
    // owner's Stop or ForceStop joins it.
    SetEvent(m_stopEvent);
    return;
  }
  MMutexLock lock(m_mutex);
  if (GetState() == Running) {
    try {
      Stop();
    } catch (const MException&) {
      FLOW_DISMISSED();  // the thread is joined below
    }
  }
  if (!IsActive()) return;
  // Starting, or Stopping after a failed wait: the thread may still run, so it is asked to stop
  // and joined before the object says Inactive.
  SetEvent(m_stopEvent);
  if (JoinThread()) ChangeState(Inactive);
}

void MEngineThread::Flush() {
  FLOW_METHOD(MEngineThread, "Flush");
  if (IsWorkerThread()) Raise(flowScope_, __LINE__, _T("CannotFlushSelf"));
  MMutexLock lock(m_mutex);
  if (!IsActive()) return;
  SetEvent(m_flushEvent);
  const HANDLE handles[2] = {m_flushDoneEvent, m_threadHandle};
  DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return;
  if (result == WAIT_OBJECT_0 + 1) Raise(flowScope_, __LINE__, _T("ThreadExitedUnexpectedly"));
  RaiseWaitError(flowScope_, __LINE__, result, 2);
}

bool MEngineThread::WaitForEvents(DWORD milliseconds) {
  FLOW_METHOD(MEngineThread, "WaitForEvents");
  const DWORD count = static_cast<DWORD>(m_waitableHandles.size());
  DWORD result = WaitForMultipleObjects(count, m_waitableHandles.data(), FALSE, milliseconds);
  if (result == WAIT_TIMEOUT) return false;
  if (result < WAIT_OBJECT_0 + count) {
    m_callbacks[result - WAIT_OBJECT_0]->Invoke();
    return true;
  }
  RaiseWaitError(flowScope_, __LINE__, result, count);
}

void MEngineThread::AddEvent(HANDLE event, MCallbackFunctor* callback) {
  FLOW_METHOD(MEngineThread, "AddEvent");
  std::unique_ptr<MCallbackFunctor> owned(callback);
  if (m_waitableHandles.size() >= kMaxWaitableEvents) {
    Raise(flowScope_, __LINE__, _T("TooManyWaitableEvents"));
  }
  m_waitableHandles.push_back(event);
  m_callbacks.push_back(std::move(owned));
}

bool MEngineThread::IsStopRequested() const {
  return WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0;
}

void MEngineThread::SignalThreadStarted() {
  LogFlowEvent(TimingPoint, 0, 0, kFlowClass_MEngineThread, kSignalThreadStarted, this);
  SetEvent(m_startedEvent);
}

void MEngineThread::SetPriorityPercentage(unsigned percentage) {
  FLOW_STATIC_METHOD(MEngineThread, "SetPriorityPercentage");
  int priority;
  if (percentage < 10) {
    priority = THREAD_PRIORITY_IDLE;
  } else if (percentage < 20) {
    priority = THREAD_PRIORITY_LOWEST;
  } else if (percentage < 40) {
    priority = THREAD_PRIORITY_BELOW_NORMAL;
  } else if (percentage < 60) {
    priority = THREAD_PRIORITY_NORMAL;
  } else if (percentage < 80) {
    priority = THREAD_PRIORITY_ABOVE_NORMAL;
  } else if (percentage < 90) {
    priority = THREAD_PRIORITY_HIGHEST;
  } else if (percentage <= 100) {
    priority = THREAD_PRIORITY_TIME_CRITICAL;
  } else {
    Raise(flowScope_, __LINE__, _T("InvalidArgument"));
  }
  if (!SetThreadPriority(GetCurrentThread(), priority)) {
    Raise(flowScope_, __LINE__, _T("SetThreadPriority"), _T("winErrorCode"), GetLastError());
  }
}

bool MEngineThread::IsEngineThread() { return t_engineThread; }

void MEngineThread::ThreadEntry() {
  // The thread function must know itself from its first line on.
  m_threadId.store(GetCurrentThreadId(), std::memory_order_release);
  t_engineThread = true;
  try {
    ThreadFunction();
  } catch (const MException& exception) {
    if (m_errorHandler) m_errorHandler->OnSpontaneousError(exception);
  } catch (...) {
    // The crash guard of the thread: the handler's crash handling, then on to the process's.
    ReportUnhandledException(m_errorHandler);
    throw;
  }
}

void MEngineThread::ChangeState(State state) {
  m_state.store(state, std::memory_order_release);
  LogFlowEvent(StateChange, state, 0, kFlowClass_MEngineThread, kChangeState, this);
}

bool MEngineThread::IsWorkerThread() const {
  DWORD id = GetThreadId();
  return id != 0 && id == GetCurrentThreadId();
}

bool MEngineThread::JoinThread() {
  if (m_threadHandle == nullptr) return true;
  if (WaitForSingleObject(m_threadHandle, INFINITE) != WAIT_OBJECT_0) return false;
  ReleaseThread();
  return true;
}

void MEngineThread::ReleaseThread() {
  m_worker.Join(0);  // the thread has ended: its handle goes
  m_threadHandle = nullptr;
  m_threadId.store(0, std::memory_order_release);
}

void MEngineThread::FlushWrapper() {
  FLOW_METHOD(MEngineThread, "FlushWrapper");
  OnFlush();
  SetEvent(m_flushDoneEvent);
}

void MEngineThread::StopWrapper() {
  FLOW_METHOD(MEngineThread, "StopWrapper");
  OnStop();
}
