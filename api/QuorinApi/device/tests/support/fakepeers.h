// Fakes of the measurement device's neighbours: the API root object (context with locale and
// crash handler, the handler of unconsumed button events and of spontaneous errors), a facet
// that owns a run, and a receiver of StateChange. Each records what it receives, with the
// thread, and lets a test wait (bounded) for it. And a handler that drops the threads' errors.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/devicehandlers.h"

namespace devicetest {

// ms; reached only when an awaited event never comes.
constexpr int kWaitMs = 10000;

// Records values of T and waits for them.
template <class T>
class Recorder {
 public:
  void Add(const T& value) {
    std::lock_guard lock(m_mutex);
    m_values.push_back(value);
    m_threads.push_back(std::this_thread::get_id());
    m_changed.notify_all();
  }
  std::vector<T> Values() {
    std::lock_guard lock(m_mutex);
    return m_values;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_values.size();
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_values.clear();
    m_threads.clear();
  }
  // True when n values arrived within kWaitMs.
  bool WaitFor(size_t n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                              [&] { return m_values.size() >= n; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<T> m_values;
  std::vector<std::thread::id> m_threads;
};

struct ButtonRecord {
  BYTE button;
  ButtonEvent event;
  bool operator==(const ButtonRecord& other) const {
    return button == other.button && event == other.event;
  }
};

class FakeRoot : public IQuorinApiContext,
                 public ILocaliserButtonEventHandler,
                 public ISpontaneousErrorHandler {
 public:
  MString GetLocaleName() override { return locale; }
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void OnSpontaneousError(const MException& error) override;

  MString locale = _T("en-US");
  Recorder<ButtonRecord> buttons;
  Recorder<MException> errors;
};

class FakeFacet : public IHandheldFacet {
 public:
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void OnStatusMessage(const MString& text) override;
  void Activate(LONG measurementId) override;
  void Revoke() override;

  bool consumeButtons = true;
  bool failActivate = false;
  bool failRevoke = false;
  // Runs inside Activate (the device's Initialise), before it fails or returns.
  std::function<void()> onActivate;
  Recorder<LONG> activations;
  Recorder<int> revocations;
  Recorder<ButtonRecord> buttons;
  Recorder<MString> statusMessages;
};

class StateRecorder : public IStateChangeHandler {
 public:
  void OnStateChange(DeviceState newState) override { states.Add(newState); }
  // True when a change to state arrived within kWaitMs.
  bool WaitForState(DeviceState state);

  Recorder<DeviceState> states;
};

// Errors of the device's threads, dropped.
class ThreadErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
};

}  // namespace devicetest
