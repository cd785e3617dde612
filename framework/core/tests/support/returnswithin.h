// Bounded waits for calls that a fault could block for ever (a deadlock): the call runs on a
// thread of its own and the test waits a limited time, so that a regression fails instead of
// hanging the test run.
#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <thread>

namespace testbound {

// ms; reached only when a call is blocked.
constexpr int kBound = 10000;

// True when call returned within milliseconds; an exception it throws is thrown on here. A
// call that has not returned is left running on its detached thread, so everything it uses
// must then outlive the test (the caller leaks it).
template <class Call>
bool ReturnsWithin(int milliseconds, Call call) {
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> returned = promise->get_future();
  std::thread([promise, call]() mutable {
    try {
      call();
      promise->set_value();
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();
  if (returned.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready) {
    return false;
  }
  returned.get();
  return true;
}

}  // namespace testbound
