/*
 * Runs a command's work and settles where its error goes: into the shared result for a synchronous
 * command, to the handler for an asynchronous one.
 */
#include "framework/driverfw/mcommand.h"

#include "platform/sync/event.h"

MCommandCompletion::MCommandCompletion() : m_event(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

MCommandCompletion::~MCommandCompletion() {
  if (m_event) CloseHandle(m_event);
}

void MCommandCompletion::Signal() {
  if (m_event) SetEvent(m_event);
}

namespace {

// Signals the completion when the command ends, however it ends.
class CompletionGuard {
 public:
  explicit CompletionGuard(MCommandCompletion* completion) : m_completion(completion) {}
  ~CompletionGuard() {
    if (m_completion) m_completion->Signal();
  }
  CompletionGuard(const CompletionGuard&) = delete;
  CompletionGuard& operator=(const CompletionGuard&) = delete;

 private:
  MCommandCompletion* m_completion;
};

}  // namespace

void MCommandSynchronous::ExecuteGenericCommand() {
  // Declared first, so its signal comes last: a woken caller already finds the error in the
  // result.
  CompletionGuard guard(m_completion.get());
  // A holder used before must not show its old error after a success.
  if (m_result) *m_result = MException();
  try {
    Execute();
  } catch (const MException& error) {
    if (m_result) *m_result = error;
  }
}

void MCommandAsynchronous::ExecuteGenericCommand() {
  try {
    Execute();
  } catch (const MException& error) {
    if (!m_handler) throw;
    m_handler->OnSpontaneousError(error);
  }
}
