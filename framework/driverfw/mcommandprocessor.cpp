/*
 * Queues callers' commands and runs them one at a time on its own thread, inside a multithreaded
 * COM apartment. The queue's event wakes the thread, which pops and runs one command. Synchronous
 * callers wait for their command's completion or the abort event; asynchronous callers return once
 * the command is queued. A stop first runs what is queued, then aborts, and an abort is final
 * because nothing resets its event.
 */
#include "framework/driverfw/mcommandprocessor.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/time/last_error.h"

FLOW_CLASS(MCommandProcessor);

namespace {

[[noreturn]] void RaiseWinError(const MFlowTraceScope& scope, int line, const TCHAR* error) {
  // Read first, since the logging below may overwrite the thread's last error.
  const DWORD code = GetLastError();
  FlowLogError(RootError, error, line, scope);
  MError raised(scope.GetClassName(), scope.GetMethodName(), error);
  raised.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(raised));
}

// Uninitialises COM when the thread function ends, also by an exception.
class ApartmentScope {
 public:
  ~ApartmentScope() { CoUninitialize(); }
};

}  // namespace

MCommandProcessor::MCommandProcessor(IThreadErrorHandler* threadErrorHandler,
                                     MCallbackFunctor* idleCallback, DWORD timeout)
    : MEngineThread(threadErrorHandler),
      m_idleCallback(idleCallback),
      m_timeout(timeout == 0 ? INFINITE : timeout),
      m_abortEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  FLOW_METHOD(MCommandProcessor, "MCommandProcessor");
  AddEvent(m_queue.GetEvent(),
           new MCallbackFunctorImp<MCommandProcessor>(this, &MCommandProcessor::RunOneCommand));
  FLOW_CONSTRUCTED();
}

MCommandProcessor::~MCommandProcessor() {
  FLOW_METHOD(MCommandProcessor, "~MCommandProcessor");
  FLOW_DESTROYING();
  ForceStop();
  // A caller that passed its abort check just before Abort may have queued a command afterwards.
  DeleteQueued();
  CloseHandle(m_abortEvent);
}

// Called from a running command, this would wait for its own thread until an abort.
void MCommandProcessor::ExecuteSynchronously(std::unique_ptr<MCommandSynchronous> command) {
  FLOW_METHOD(MCommandProcessor, "ExecuteSynchronously");
  if (IsAborted()) {
    command.reset();
    FLOW_THROW_ERROR("ProcessorStopped");
  }
  auto completion = std::make_shared<MCommandCompletion>();
  command->SetCompletion(completion);
  // Ownership is released only after Push, so a throwing Push still leaves the command owned here.
  m_queue.Push(command.get());
  command.release();  // the queue owns it now
  // If both are signalled the lower index wins: a command that finished counts as done despite an
  // abort.
  const HANDLE handles[2] = {completion->GetEvent(), m_abortEvent};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  completion.reset();
  if (result == WAIT_OBJECT_0) return;
  if (result == WAIT_OBJECT_0 + 1) FLOW_THROW_ERROR("CommandProcessingAborted");
  if (result == WAIT_ABANDONED_0 || result == WAIT_ABANDONED_0 + 1) FLOW_THROW_ERROR("Abandoned");
  RaiseWinError(flowScope_, __LINE__, _T("WaitFailed"));
}

void MCommandProcessor::ExecuteAsynchronously(std::unique_ptr<MCommand> command) {
  FLOW_METHOD(MCommandProcessor, "ExecuteAsynchronously");
  if (IsAborted()) {
    command.reset();
    FLOW_THROW_ERROR("ProcessorStopped");
  }
  m_queue.Push(command.get());
  command.release();  // the queue owns it now
}

void MCommandProcessor::Abort() {
  FLOW_METHOD(MCommandProcessor, "Abort");
  // Set before the queue is emptied, so that waiting callers are released and later commands
  // refused; a command already running is not interrupted.
  SetEvent(m_abortEvent);
  DeleteQueued();
}

bool MCommandProcessor::IsAborted() {
  FLOW_METHOD(MCommandProcessor, "IsAborted");
  const DWORD result = WaitForSingleObject(m_abortEvent, 0);
  if (result == WAIT_OBJECT_0) return true;
  if (result == WAIT_TIMEOUT) return false;
  RaiseWinError(flowScope_, __LINE__, _T("ErrorAccessingEvent"));
}

void MCommandProcessor::ThreadFunction() {
  FLOW_METHOD(MCommandProcessor, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Command processor thread"));
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    ThrowComError(hr, nullptr, _T("MCommandProcessor"), _T("ThreadFunction"), _T("CoInitialize"));
  }
  // Created only after CoInitializeEx succeeded, since a failed call must not be balanced by
  // CoUninitialize.
  ApartmentScope apartment;
  SignalThreadStarted();
  while (!IsStopRequested()) {
    if (!WaitForEvents(m_timeout) && m_idleCallback) m_idleCallback->Invoke();
  }
}

void MCommandProcessor::OnFlush() {
  FLOW_METHOD(MCommandProcessor, "OnFlush");
  while (!m_queue.IsEmpty()) RunOneCommand();
}

void MCommandProcessor::OnStop() {
  FLOW_METHOD(MCommandProcessor, "OnStop");
  try {
    // An error that escapes a command ends the flush; Abort then deletes the rest unrun.
    OnFlush();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  Abort();
}

void MCommandProcessor::RunOneCommand() {
  MCommand* next = nullptr;
  if (!m_queue.Pop(next)) return;
  std::unique_ptr<MCommand> command(next);
  // Aborted by now: the popped command is deleted unrun, and the abort event frees its caller.
  if (IsAborted()) return;
  command->ExecuteGenericCommand();
}

void MCommandProcessor::DeleteQueued() {
  MCommand* command = nullptr;
  while (m_queue.Pop(command)) delete command;
}
