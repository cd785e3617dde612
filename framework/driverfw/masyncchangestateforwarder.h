// MAsyncChangeStateForwarder<Owner, State>: the "State notification and lifetick thread". States
// posted by any thread are delivered one at a time, in posting order, on this thread; when no
// state has been posted for a period, the last state is delivered again (the lifetick: every
// period while connected, every ten periods while the state is Disconnected). MWaitStateChanged
// waits, at the end of its scope, until every state posted so far has been delivered.
//
// The class that implements DeliverState stops the thread in its own destructor: the thread
// must not deliver into an object whose derived part is already gone.
#pragma once

#include <atomic>
#include <deque>

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/driverfw/mthreadwin32.h"
#include "platform/com/objbase.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

template <class Owner, class State>
class MAsyncChangeStateForwarder : public MThreadWin32 {
 public:
  // disconnected: the state before the first delivery, with the long lifetick.
  MAsyncChangeStateForwarder(Owner* owner, DWORD period, State disconnected,
                             IThreadClock* clock = nullptr)
      : MThreadWin32(clock),
        m_idle(CreateEvent(nullptr, TRUE, TRUE, nullptr)),
        m_last(disconnected),
        m_disconnected(disconnected),
        m_period(period),
        m_owner(owner) {
    InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
  }
  ~MAsyncChangeStateForwarder() override {
    Stop(INFINITE);
    CloseHandle(m_idle);
    DeleteCriticalSection(&m_lock);
  }

  // True when the thread runs and was woken.
  bool Post(State state) {
    EnterCriticalSection(&m_lock);
    m_queue.push_back(state);
    ResetEvent(m_idle);
    LeaveCriticalSection(&m_lock);
    if (!IsRunning()) return false;
    ResetEvent(GetAcknowledgeEvent());
    return SetEvent(GetWakeEvent());
  }
  // Signalled while nothing posted waits for delivery.
  HANDLE GetIdleEvent() const { return m_idle; }
  // The state delivered last (the state before the first delivery until then).
  State GetCurrentState() const { return m_last.load(); }

 protected:
  virtual void DeliverState(State state) = 0;
  Owner* GetOwner() const { return m_owner; }

  void OnWake() override {
    if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
      registry->RegisterThreadName(_T("State notification and lifetick thread"));
    }
    for (;;) {
      EnterCriticalSection(&m_lock);
      if (m_queue.empty()) {
        SetEvent(GetAcknowledgeEvent());
        SetEvent(m_idle);
        LeaveCriticalSection(&m_lock);
        break;
      }
      const State state = m_queue.front();
      m_queue.pop_front();
      m_last = state;
      LeaveCriticalSection(&m_lock);
      DeliverState(state);
      SetWaitTime(state == m_disconnected ? 10 * m_period : m_period);
    }
  }
  void OnTimeout() override { DeliverState(m_last.load()); }

 private:
  CRITICAL_SECTION m_lock;
  HANDLE m_idle;  // manual reset
  std::deque<State> m_queue;
  std::atomic<State> m_last;  // written only by the thread
  const State m_disconnected;
  const DWORD m_period;
  Owner* const m_owner;
};

// Waits without limit, when it ends, for the forwarder's idle event.
class MWaitStateChanged {
 public:
  explicit MWaitStateChanged(HANDLE idle) : m_idle(idle) {}
  ~MWaitStateChanged() { WaitForSingleObject(m_idle, INFINITE); }
  MWaitStateChanged(const MWaitStateChanged&) = delete;
  MWaitStateChanged& operator=(const MWaitStateChanged&) = delete;

 private:
  HANDLE m_idle;
};
