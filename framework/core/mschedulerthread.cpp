/*
 * Runs the wait loop of a thread whose events are registered beforehand, while it is inactive. The
 * thread joins the COM apartment before it signals its start, and leaves it on the normal and the
 * exceptional way out.
 */
#include "framework/core/mschedulerthread.h"

#include <memory>

#include "framework/core/tracing.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MSchedulerThread);

MSchedulerThread::MSchedulerThread(IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler) {
  FLOW_METHOD(MSchedulerThread, "MSchedulerThread");
  FLOW_CONSTRUCTED();
}

MSchedulerThread::~MSchedulerThread() {
  FLOW_METHOD(MSchedulerThread, "~MSchedulerThread");
  FLOW_DESTROYING();
  // Asked for while this class's part of the object still exists, because the thread runs its
  // ThreadFunction.
  ForceStop();
}

void MSchedulerThread::RegisterSchedulerEvent(HANDLE event, MCallbackFunctor* callback) {
  FLOW_METHOD(MSchedulerThread, "RegisterSchedulerEvent");
  // Holds the callback so that the raise below deletes it; release then hands it to AddEvent.
  std::unique_ptr<MCallbackFunctor> owned(callback);
  if (IsActive()) FLOW_THROW_ERROR("ThreadRunning");
  AddEvent(event, owned.release());
}

void MSchedulerThread::ThreadFunction() {
  FLOW_METHOD(MSchedulerThread, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Scheduler thread"));
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    SignalThreadStarted();
    do {
      WaitForEvents(INFINITE);
    } while (!IsStopRequested());
  } catch (...) {
    CoUninitialize();
    throw;
  }
  CoUninitialize();
}
