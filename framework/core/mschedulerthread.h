// MSchedulerThread: a worker thread that waits on registered events and runs the callback of
// whichever is signalled, in the multithreaded COM apartment. The event schedulers deliver
// their queued events on it.
#pragma once

#include "framework/core/menginethread.h"

class MSchedulerThread : public MEngineThread {
 public:
  explicit MSchedulerThread(IThreadErrorHandler* errorHandler);
  ~MSchedulerThread() override;

  // Adds (event, callback) to the waitable events; the callback is owned from then on (and
  // deleted when refused). Raises "ThreadRunning" unless the thread is inactive, and
  // "TooManyWaitableEvents" beyond the limit.
  void RegisterSchedulerEvent(HANDLE event, MCallbackFunctor* callback);

 protected:
  void ThreadFunction() override;
};
