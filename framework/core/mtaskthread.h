// MTaskThread: a thread of the thread base that runs one task, given at construction, as its
// Run. The task ends of itself or at its owner's own signal (the stop event is not its); the
// owner ends it with Shutdown before it goes. Launch starts it as std::thread would: a thread
// that cannot be made is a std::system_error.
#pragma once

#include <functional>
#include <system_error>

#include "framework/core/mthreadbase.h"

class MTaskThread : public MThreadBase {
 public:
  MTaskThread(const char* owner, std::function<void()> task)
      : MThreadBase(owner), m_task(std::move(task)) {}

  void Launch() {
    if (!Start()) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
  }

 protected:
  void Run() override { m_task(); }

 private:
  std::function<void()> m_task;
};
