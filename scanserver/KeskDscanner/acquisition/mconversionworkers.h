// MConversionWorkers: the threads on which the conversion thread extracts several images at
// once. A pool of n workers is the calling thread (worker 0) and n - 1 threads of its own that
// wait for work; Run hands out the jobs of one batch, one at a time, to whichever worker is
// free, and returns when every job is done. Only one thread calls Run (the conversion thread);
// the work function must not throw. The destructor stops the threads and shuts them down.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/mtaskthread.h"

class MConversionWorkers {
 public:
  // At least one worker; prepare (when given) runs first on the calling thread and on each
  // thread as it starts, before any work.
  explicit MConversionWorkers(int workers, const std::function<void()>& prepare = {});
  MConversionWorkers(const MConversionWorkers&) = delete;
  MConversionWorkers& operator=(const MConversionWorkers&) = delete;
  ~MConversionWorkers();

  int GetCount() const { return static_cast<int>(m_threads.size()) + 1; }
  // work(job, worker) for job 0 .. jobs - 1; worker is the index (0 .. count - 1) of the worker
  // running it, so that each worker uses state of its own.
  void Run(int jobs, const std::function<void(int, int)>& work);

  // The number of workers when none is set: the processor cores the process may use.
  static int DefaultCount();

 private:
  void Serve(int worker);
  // Takes and runs jobs of the current batch until none is left.
  void Work(int worker, std::unique_lock<std::mutex>& lock);

  std::mutex m_lock;
  std::condition_variable m_wake;  // a batch or the stop for the threads
  std::condition_variable m_done;  // the batch's last job finished
  const std::function<void(int, int)>* m_work = nullptr;
  int m_jobs = 0;
  int m_next = 0;                  // the next job to hand out
  int m_running = 0;               // jobs handed out and not finished
  bool m_stop = false;
  std::vector<std::unique_ptr<MTaskThread>> m_threads;
};
