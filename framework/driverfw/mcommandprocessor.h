// MCommandProcessor: the driver's command-processor thread. Commands of every caller are
// queued and run one at a time, in queue order, on this thread; device work never runs on a
// caller's thread. Once aborted the processor stays aborted: queued commands are deleted
// without running and further commands are refused with "ProcessorStopped".
#pragma once

#include <memory>

#include "framework/core/mcallback.h"
#include "framework/core/menginethread.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/driverfw/mcommand.h"

class MCommandProcessor : public MEngineThread {
 public:
  // idleCallback (owned, may be null) runs whenever timeout ms (0: no limit) pass without a
  // command. The owner starts the thread.
  MCommandProcessor(IThreadErrorHandler* threadErrorHandler, MCallbackFunctor* idleCallback,
                    DWORD timeout);
  // Stops the thread and deletes the commands left in the queue.
  ~MCommandProcessor() override;

  // Runs command on the processor thread and returns once it has run (its error is in its
  // result holder). Raises ("MCommandProcessor", "ExecuteSynchronously", ...)
  // "ProcessorStopped" when aborted before, "CommandProcessingAborted" when aborted while
  // waiting, "Abandoned", or "WaitFailed" ("winErrorCode"). Never call it on the processor
  // thread: the command would wait for itself.
  void ExecuteSynchronously(std::unique_ptr<MCommandSynchronous> command);
  // Queues command and returns; "ProcessorStopped" when aborted.
  void ExecuteAsynchronously(std::unique_ptr<MCommand> command);

  // Sets the abort state for good and deletes every queued command without running it;
  // callers waiting in ExecuteSynchronously receive "CommandProcessingAborted".
  void Abort();
  // Raises "ErrorAccessingEvent" ("winErrorCode") when the abort state cannot be read.
  bool IsAborted();
  // The commands queued and not yet taken by the thread.
  ULONG GetQueuedCount() { return m_queue.GetCount(); }

 protected:
  void ThreadFunction() override;
  // Runs the queued commands, oldest first, until the queue is empty.
  void OnFlush() override;
  // OnFlush (an error is logged and dropped), then Abort: everything queued before the stop
  // runs, in order.
  void OnStop() override;

 private:
  // The callback of the queue's event: runs the oldest command (deleted also when it raises;
  // the error then goes on to the thread's error handler). An aborted processor deletes it
  // without running it.
  void RunOneCommand();
  void DeleteQueued();

  std::unique_ptr<MCallbackFunctor> m_idleCallback;
  DWORD m_timeout;
  MThreadSafeFifo<MCommand*> m_queue;
  HANDLE m_abortEvent;
};
