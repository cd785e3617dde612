// MButtonsStateHelper<T>: the gesture recogniser. It turns the pressed and released states of
// each button into the six ButtonEvent gestures, with two timings (MButtonsStateHelperSettings),
// and delivers each gesture, with the sample T current at the gesture's first press, to its
// consumer on its own dispatcher thread, in posting order.
//
// Button states and their transitions (under the button's lock; "long" and "double" are the
// two timings, which run on the button's own thread):
//   0 idle        pressed: 1, Down (the sample is saved), wait long
//   1 pressed     released: 3 when double > 0, wait double; else 0 and ShortUp
//                 long passed: 2, LongDown
//   2 long press  released: 0, LongUp
//   3 released    pressed: 4, DoubleDown;  double passed: 0, ShortUp
//   4 pressed     released: 0, DoubleUp
// Every event of a gesture carries the sample of its first press; a disabled event is not
// posted but the button still moves through its states.
//
// Locks: SetButtonState takes the recogniser lock, then the button's lock, and waits (without
// limit) for the button thread to confirm the new wait; the button thread's time-out only tries
// the button's lock, so the two cannot deadlock. The dispatcher takes only the queue lock and
// calls the consumer outside it.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mbuttonsstatehelpersettings.h"
#include "framework/driverfw/mthreadwin32.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

inline constexpr int kButtonEventCount = 6;

// The input side of the recogniser.
template <class T>
class IButtonStateConsumer {
 public:
  // Sets all six event flags of every button.
  virtual void EnableAllEvents(bool enabled) = 0;
  // Sets one flag; false for a button index not below the button count or without thread.
  virtual bool EnableEvent(BYTE button, ButtonEvent type, bool enabled) = 0;
  // The button's state with the current sample: false for an unknown button or one whose
  // thread does not run, else whether the button thread confirmed its new wait (true when the
  // input changes nothing).
  virtual bool SetButtonState(BYTE button, bool pressed, const T& sample) = 0;

 protected:
  ~IButtonStateConsumer() = default;
};

// Names the events of a gesture recogniser in the flow log.
struct MButtonsStateHelperTrace {
  static void LogEvent(ButtonEvent type, BYTE button, const void* object);
};

template <class T>
class MButtonsStateHelper : public MThreadWin32, public IButtonStateConsumer<T> {
 public:
  struct MButtonEvent {
    ButtonEvent type;
    T sample;  // the sample of the gesture's first press
    BYTE button;
  };

  class MButtonEventConsumer {
   public:
    // On the dispatcher thread.
    virtual void OnButtonEvent(const MButtonEvent& event) = 0;

   protected:
    ~MButtonEventConsumer() = default;
  };

  // clock: the time base of the timings (null: the system clock).
  explicit MButtonsStateHelper(IThreadClock* clock = nullptr)
      : MThreadWin32(clock), m_clock(clock) {
    InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
    InitializeCriticalSectionAndSpinCount(&m_queueLock, 1024);
  }
  // Stop, then the consumer is cleared.
  ~MButtonsStateHelper() override {
    Stop();
    m_consumer.store(nullptr);
    DeleteCriticalSection(&m_queueLock);
    DeleteCriticalSection(&m_lock);
  }

  void SetSettings(const MButtonsStateHelperSettings& settings) {
    Locked lock(m_lock);
    m_settings = settings;
  }
  // consumer: not owned; null detaches it (events are then dropped).
  void SetConsumer(MButtonEventConsumer* consumer) {
    Locked lock(m_lock);
    m_consumer.store(consumer);
  }
  MButtonEventConsumer* GetConsumer() {
    Locked lock(m_lock);
    return m_consumer.load();
  }
  // While disabled, button inputs are ignored. Disabling an enabled recogniser first hands
  // every button a release, so that gestures under way end as if the button had been let go.
  void SetEnabled(bool enabled) {
    Locked lock(m_lock);
    if (m_enabled && !enabled) {
      for (auto& button : m_buttons) button->Input(false, T{});
    }
    m_enabled = enabled;
  }
  bool IsEnabled() const { return m_enabled; }

  // Stops what runs, then starts one thread per button (index 0 upwards) and the dispatcher,
  // each without time limit; true when every start succeeded.
  bool Start(int buttons) {
    Locked lock(m_lock);
    Stop();
    bool ok = true;
    for (int i = 0; i < buttons; ++i) {
      m_buttons.push_back(std::make_unique<MStateThread>(this, static_cast<BYTE>(i), m_clock));
      ok = m_buttons.back()->Start(INFINITE) && ok;
    }
    return MThreadWin32::Start(INFINITE) && ok;
  }
  // Ends every button thread, then lets the dispatcher deliver everything queued and stops it.
  void Stop() {
    Locked lock(m_lock);
    m_buttons.clear();
    if (!IsRunning()) return;
    ResetEvent(GetAcknowledgeEvent());
    SetEvent(GetWakeEvent());
    WaitForSingleObject(GetAcknowledgeEvent(), INFINITE);
    MThreadWin32::Stop(INFINITE);
  }

  void EnableAllEvents(bool enabled) override {
    Locked lock(m_lock);
    for (auto& button : m_buttons) button->EnableAll(enabled);
  }
  bool EnableEvent(BYTE button, ButtonEvent type, bool enabled) override {
    Locked lock(m_lock);
    MStateThread* thread = Button(button);
    if (!thread || type < 0 || type >= kButtonEventCount) return false;
    thread->Enable(type, enabled);
    return true;
  }
  bool SetButtonState(BYTE button, bool pressed, const T& sample) override {
    if (!m_enabled) return true;
    Locked lock(m_lock);
    if (!m_enabled) return true;
    MStateThread* thread = Button(button);
    return thread != nullptr && thread->Input(pressed, sample);
  }

 protected:
  // The dispatcher: delivers every queued event, then confirms.
  void OnWake() override {
    MButtonEvent event;
    while (Take(event)) {
      if (MButtonEventConsumer* consumer = m_consumer.load()) consumer->OnButtonEvent(event);
    }
    SetEvent(GetAcknowledgeEvent());
  }
  void OnTimeout() override {}

 private:
  class Locked {
   public:
    explicit Locked(CRITICAL_SECTION& section) : m_section(section) {
      EnterCriticalSection(&m_section);
    }
    ~Locked() { LeaveCriticalSection(&m_section); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    CRITICAL_SECTION& m_section;
  };

  // One button's state machine on a thread of its own.
  class MStateThread : public MThreadWin32 {
   public:
    MStateThread(MButtonsStateHelper* owner, BYTE button, IThreadClock* clock)
        : MThreadWin32(clock), m_owner(owner), m_button(button) {
      InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
      for (bool& flag : m_enabled) flag = true;
    }
    ~MStateThread() override {
      Stop(INFINITE);
      DeleteCriticalSection(&m_lock);
    }

    void EnableAll(bool enabled) {
      Locked lock(m_lock);
      for (bool& flag : m_enabled) flag = enabled;
    }
    void Enable(ButtonEvent type, bool enabled) {
      Locked lock(m_lock);
      m_enabled[type] = enabled;
    }

    bool Input(bool pressed, const T& sample) {
      Locked lock(m_lock);
      if (!IsRunning()) return false;
      const MButtonsStateHelperSettings& timing = m_owner->m_settings;
      int next;
      ButtonEvent event = ButtonEvent_Down;
      bool due = true;
      DWORD wait = INFINITE;
      if (m_state == 0 && pressed) {
        m_sample = sample;
        next = 1;
        wait = timing.LongPressDuration_ms;
      } else if (m_state == 1 && !pressed) {
        if (m_owner->m_enabled && timing.DoubleClickTimeout_ms > 0) {
          next = 3;
          due = false;
          wait = timing.DoubleClickTimeout_ms;
        } else {
          next = 0;
          event = ButtonEvent_ShortUp;
        }
      } else if (m_state == 2 && !pressed) {
        next = 0;
        event = ButtonEvent_LongUp;
      } else if (m_state == 3 && pressed) {
        next = 4;
        event = ButtonEvent_DoubleDown;
      } else if (m_state == 4 && !pressed) {
        next = 0;
        event = ButtonEvent_DoubleUp;
      } else {
        return true;
      }
      m_state = next;
      SetWaitTime(wait);
      ResetEvent(GetAcknowledgeEvent());
      SetEvent(GetWakeEvent());
      const bool confirmed = WaitForSingleObject(GetAcknowledgeEvent(), INFINITE) == WAIT_OBJECT_0;
      if (due && m_enabled[event]) m_owner->AsyncEvent(MButtonEvent{event, m_sample, m_button});
      return confirmed;
    }

   protected:
    void OnWake() override { SetEvent(GetAcknowledgeEvent()); }
    void OnTimeout() override {
      if (!TryEnterCriticalSection(&m_lock)) return;  // a state change is under way
      bool due = false;
      ButtonEvent event = ButtonEvent_Down;
      if (m_state == 1) {
        m_state = 2;
        event = ButtonEvent_LongDown;
        due = true;
      } else if (m_state == 3) {
        m_state = 0;
        event = ButtonEvent_ShortUp;
        due = true;
      }
      const bool post = due && m_enabled[event];
      const T sample = m_sample;
      SetWaitTime(INFINITE);
      LeaveCriticalSection(&m_lock);
      if (post) m_owner->AsyncEvent(MButtonEvent{event, sample, m_button});
    }

   private:
    MButtonsStateHelper* m_owner;
    CRITICAL_SECTION m_lock;
    BYTE m_button;
    int m_state = 0;
    T m_sample{};
    bool m_enabled[kButtonEventCount];
  };

  MStateThread* Button(BYTE button) {
    return button < m_buttons.size() ? m_buttons[button].get() : nullptr;
  }

  // Queues a copy of event and wakes the dispatcher.
  void AsyncEvent(const MButtonEvent& event) {
    MButtonsStateHelperTrace::LogEvent(event.type, event.button, this);
    {
      Locked lock(m_queueLock);
      m_queue.push_back(event);
    }
    SetEvent(GetWakeEvent());
  }
  bool Take(MButtonEvent& event) {
    Locked lock(m_queueLock);
    if (m_queue.empty()) return false;
    event = m_queue.front();
    m_queue.pop_front();
    return true;
  }

  CRITICAL_SECTION m_lock;
  MButtonsStateHelperSettings m_settings;
  std::vector<std::unique_ptr<MStateThread>> m_buttons;
  std::atomic<MButtonEventConsumer*> m_consumer{nullptr};
  CRITICAL_SECTION m_queueLock;
  std::deque<MButtonEvent> m_queue;
  std::atomic<bool> m_enabled{true};
  IThreadClock* m_clock;
};
