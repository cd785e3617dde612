// The outgoing event scheduler: order across producer threads, firing only on its own thread,
// events held over a disable, a failing event not stopping the rest, unfired events freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "framework/core/mexception.h"

namespace {

using namespace std::chrono_literals;

// Counts what reaches the thread error handler. The counter is atomic because the scheduler's
// thread may raise it while the test thread reads it.
class NoThreadErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override { ++errors; }
  void OnUnhandledException(EXCEPTION_POINTERS*) override { ++errors; }
  std::atomic<int> errors{0};
};

// Turns each kind of event into one number so that a single list shows the order across kinds: a
// button event gives its button number, an error -1 and a state change 1000 plus the state, for
// example 1001 for Connected.
class EventRecorder : public IQuorinApiEventSource {
 public:
  HRESULT Fire_OnButtonEvent(LONG button, ButtonEvent) override { return Record(button); }
  HRESULT Fire_OnSpontaneousError(IUnknown*) override { return Record(-1); }
  HRESULT Fire_OnConnectionStateChange(ConnectionState state) override {
    return Record(1000 + state);
  }

  // Waits (bounded) until count events have been fired.
  std::vector<LONG> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers events fired before the wait began. After five seconds the list is
    // returned as it is, so a missing event shows as a failed comparison and not as a hanging
    // test.
    m_changed.wait_for(lock, 5s, [&] { return m_fired.size() >= count; });
    return m_fired;
  }
  std::thread::id FiringThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread;
  }

 private:
  // Value and thread id are stored under one lock, so a test that has seen the event also sees the
  // thread that fired it.
  HRESULT Record(LONG value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fired.push_back(value);
    m_thread = std::this_thread::get_id();
    m_changed.notify_all();
    return S_OK;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<LONG> m_fired;
  std::thread::id m_thread;
};

class Throwing : public MDesyncEvent {
 public:
  void Fire() override { ThrowError(_T("Test"), _T("Fire"), _T("Failed")); }
};

// Goes up by one on construction and down by one on destruction, so an event that is never freed
// leaves the count above zero. These events must not fire at all.
class Counted : public MDesyncEvent {
 public:
  explicit Counted(std::atomic<int>* alive) : m_alive(alive) { ++*m_alive; }
  ~Counted() override { --*m_alive; }
  void Fire() override { ADD_FAILURE() << "fired"; }

 private:
  std::atomic<int>* m_alive;
};

// A COM object stand-in that counts its references.
class Counter : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++count; }
  // Does not delete the object, because the test keeps it on the stack. The count starts at 1 for
  // the test's own reference.
  ULONG Release() override { return --count; }
  std::atomic<ULONG> count{1};
};

TEST(DesyncEventScheduler, FiresInScheduleOrderOnItsOwnThread) {
  NoThreadErrors errors;
  EventRecorder recorder;
  MDesyncEventScheduler scheduler(&errors);
  scheduler.Enable();
  std::vector<std::thread> producers;
  std::mutex order;
  std::vector<LONG> scheduled;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Held over both the note in scheduled and the call to the scheduler. Without it another
        // producer could get in between, and the noted order would differ from the real one.
        std::lock_guard<std::mutex> lock(order);
        const LONG value = t * 100 + i;
        scheduled.push_back(value);
        scheduler.ScheduleDesyncEvent(
            new MDesyncEventButtonEvent(&recorder, static_cast<BYTE>(value % 256), ButtonEvent_Down));
      }
    });
  }
  for (auto& producer : producers) producer.join();
  const std::vector<LONG> fired = recorder.WaitFor(scheduled.size());
  ASSERT_EQ(fired.size(), scheduled.size());
  // The button travels as a BYTE, so values from 256 up wrap: the last value of the fourth
  // producer, 349, arrives as 93.
  for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_EQ(fired[i], scheduled[i] % 256);
  EXPECT_NE(recorder.FiringThread(), std::this_thread::get_id());
  scheduler.Disable();
  EXPECT_EQ(errors.errors, 0);
}

TEST(DesyncEventScheduler, FailingEventDoesNotStopTheOthers) {
  NoThreadErrors errors;
  EventRecorder recorder;
  MDesyncEventScheduler scheduler(&errors);
  scheduler.ScheduleDesyncEvent(new MDesyncEventConnectionStateChange(&recorder,
                                                                      ConnectionStateConnected));
  scheduler.ScheduleDesyncEvent(new Throwing);
  scheduler.ScheduleDesyncEvent(new MDesyncEventConnectionStateChange(&recorder,
                                                                      ConnectionStateError));
  scheduler.Enable();  // what was queued while disabled goes first, in order
  // The throwing event in the middle leaves no record, so two entries prove that the one behind it
  // was still fired.
  EXPECT_EQ(recorder.WaitFor(2), (std::vector<LONG>{1001, 1002}));
  scheduler.Disable();
  scheduler.ScheduleDesyncEvent(new MDesyncEventConnectionStateChange(
      &recorder, ConnectionStateDisconnected));
  // Gives an event fired by mistake time to show up. The wait after it returns at once, since two
  // events are already there.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder.WaitFor(2).size(), 2u);  // held while disabled
  scheduler.Enable();
  EXPECT_EQ(recorder.WaitFor(3).back(), 1000);
  EXPECT_EQ(errors.errors, 0);
}

TEST(DesyncEventScheduler, ErrorEventReleasesItsReferenceAndUnfiredEventsAreFreed) {
  NoThreadErrors errors;
  EventRecorder recorder;
  Counter error;
  std::atomic<int> alive{0};
  {
    MDesyncEventScheduler scheduler(&errors);
    scheduler.Enable();
    scheduler.ScheduleDesyncEvent(new MDesyncEventSpontaneousError(&recorder, &error));
    recorder.WaitFor(1);
    // The recorder is notified from inside Fire, when the event still holds its reference, so the
    // count is read only after Disable.
    scheduler.Disable();
    EXPECT_EQ(error.count, 1u);
    // Scheduled while disabled, so they stay queued until the end of the block destroys the
    // scheduler, which has to free all 1000.
    for (int i = 0; i < 1000; ++i) scheduler.ScheduleDesyncEvent(new Counted(&alive));
    EXPECT_EQ(alive, 1000);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
