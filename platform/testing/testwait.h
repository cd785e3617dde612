// Bounded waits for tests: a condition that another thread or process makes true is polled until
// it holds or a deadline passes, never waited on with a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

// Polls done() every step until it holds or bound has passed, and asks it once more at the
// deadline; whether it held. A zero step yields between polls instead of sleeping.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds bound = std::chrono::seconds(10),
                       std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    if (step.count() == 0) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(step);
    }
  }
  return true;
}

}  // namespace testwait
