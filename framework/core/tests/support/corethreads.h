// Waits, signals and error records of the core's thread tests.
#pragma once

#include <atomic>
#include <vector>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mcallback.h"
#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/wait.h"

namespace coretest {

inline constexpr DWORD kGenerous = 30000;  // ms; only reached when something is wrong

inline MString OuterName(const MException& e) { return e.GetError(e.GetCount() - 1)->GetName(); }

class Event {
 public:
  explicit Event(bool manual = false) : m_handle(CreateEvent(nullptr, manual, FALSE, nullptr)) {}
  ~Event() { CloseHandle(m_handle); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE Get() const { return m_handle; }
  void Set() const { SetEvent(m_handle); }
  bool Wait(DWORD ms = kGenerous) const { return WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE m_handle;
};

// Counts signals: each Set releases one Wait.
class Signals {
 public:
  Signals() : m_handle(CreateSemaphore(nullptr, 0, 1 << 20, nullptr)) {}
  ~Signals() { CloseHandle(m_handle); }
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;
  void Set() const { ReleaseSemaphore(m_handle, 1, nullptr); }
  bool Wait() const { return WaitForSingleObject(m_handle, kGenerous) == WAIT_OBJECT_0; }

 private:
  HANDLE m_handle;
};

class RecordingHandler : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& exception) override {
    names.push_back(OuterName(exception));
    received.Set();
  }
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  std::vector<MString> names;  // written by the worker before `received`
  Event received;
};

// Counts its destructions, so that a refused callback is seen to be freed.
class CountingFunctor : public MCallbackFunctor {
 public:
  explicit CountingFunctor(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
  ~CountingFunctor() override { ++m_destroyed; }
  void Invoke() override {}

 private:
  std::atomic<int>& m_destroyed;
};

}  // namespace coretest
