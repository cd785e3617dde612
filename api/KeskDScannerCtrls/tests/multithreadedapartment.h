// The process's multithreaded apartment, which the scanner road's servers join, while the test's
// own thread stays the single-threaded one its windows live in.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "harness/scene/scene_api_scan.h"

class MultithreadedApartment {
 public:
  MultithreadedApartment()
      : m_thread([this] {
          scene::Apartment apartment;
          std::unique_lock lock(m_mutex);
          m_up = true;
          m_changed.notify_all();
          m_changed.wait(lock, [this] { return m_done; });
        }) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_up; });
  }
  ~MultithreadedApartment() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_up = false, m_done = false;
  std::thread m_thread;
};
