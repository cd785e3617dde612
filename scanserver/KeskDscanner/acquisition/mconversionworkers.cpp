/*
 * One mutex guards the batch state. Run publishes a batch under it, wakes the threads and joins in
 * through Work as worker 0. A job is taken and counted as running with the lock held but executed
 * without it, so jobs overlap while the counters stay consistent.
 */
#include "scanserver/KeskDscanner/acquisition/mconversionworkers.h"

#include <algorithm>
#include <thread>

#include <sched.h>

MConversionWorkers::MConversionWorkers(int workers, const std::function<void()>& prepare) {
  if (prepare) prepare();
  // Index 0 belongs to the calling thread: workers = 4 starts three threads, and 1 or less starts
  // none.
  for (int w = 1; w < std::max(1, workers); ++w) {
    m_threads.push_back(std::make_unique<MTaskThread>("MConversionWorkers", [this, w, prepare] {
      if (prepare) prepare();
      Serve(w);
    }));
    m_threads.back()->Launch();
  }
}

MConversionWorkers::~MConversionWorkers() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  for (const std::unique_ptr<MTaskThread>& thread : m_threads) thread->Shutdown();
}

int MConversionWorkers::DefaultCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void MConversionWorkers::Run(int jobs, const std::function<void(int, int)>& work) {
  if (jobs <= 0) return;
  std::unique_lock<std::mutex> lock(m_lock);
  m_work = &work;
  m_jobs = jobs;
  m_next = 0;
  if (jobs > 1) m_wake.notify_all();
  Work(0, lock);
  // Other workers may still be inside work after the last job is handed out, and m_work points at
  // the caller's function, so Run must outlast them.
  m_done.wait(lock, [this] { return m_next == m_jobs && m_running == 0; });
  m_work = nullptr;
}

void MConversionWorkers::Serve(int worker) {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    // Between batches every job is handed out.
    m_wake.wait(lock, [&] { return m_stop || m_next < m_jobs; });
    if (m_stop) return;
    Work(worker, lock);
  }
}

void MConversionWorkers::Work(int worker, std::unique_lock<std::mutex>& lock) {
  while (m_next < m_jobs) {
    const int job = m_next++;
    ++m_running;
    const std::function<void(int, int)>& work = *m_work;
    lock.unlock();
    work(job, worker);
    lock.lock();
    --m_running;
  }
  if (m_running == 0) m_done.notify_one();
}
