// The scheduler thread: event delivery by priority, registration while running, callback errors and
// the stop on destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mschedulerthread.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/core/tests/support/corethreads.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/wait.h"

namespace {

using coretest::CountingFunctor;
using coretest::Event;
using coretest::OuterName;
using coretest::RecordingHandler;
using coretest::Signals;

// Two queues delivered by one scheduler thread, behind a blocker event registered first that
// can hold the thread inside a callback while the test fills the queues.
class Deliveries {
 public:
  // Registration order sets the priority, so blocker must come first, then first, then second. The
  // callbacks keep a pointer to this object, so the thread has to be stopped before the object
  // goes.
  explicit Deliveries(MSchedulerThread& thread) {
    thread.RegisterSchedulerEvent(blocker.Get(),
                                  new MCallbackFunctorImp<Deliveries>(this, &Deliveries::OnBlocker));
    thread.RegisterSchedulerEvent(first.GetEvent(),
                                  new MCallbackFunctorImp<Deliveries>(this, &Deliveries::OnFirst));
    thread.RegisterSchedulerEvent(second.GetEvent(),
                                  new MCallbackFunctorImp<Deliveries>(this, &Deliveries::OnSecond));
  }

  Event blocker;
  Event inside;
  Event release;
  Signals delivered;
  MThreadSafeFifo<int> first;
  MThreadSafeFifo<int> second;
  std::vector<int> log;  // scheduler thread only; read after it has stopped
  bool throwOnSecond = false;

 private:
  // Signals inside before it waits, so the test knows the scheduler thread is held here. Events
  // set from then on stay pending until release is set, and the thread then has to choose between
  // them.
  void OnBlocker() {
    inside.Set();
    WaitForSingleObject(release.Get(), INFINITE);
  }
  void OnFirst() { Take(first); }
  void OnSecond() {
    // Throws before Take, so the item that raised the event is still in the queue afterwards.
    if (throwOnSecond) ThrowError(_T("Deliveries"), _T("OnSecond"), _T("Broken"));
    Take(second);
  }
  // Empties the queue before signalling, so a callback that finds 21 and 22 logs both and sets
  // delivered once, not once per item.
  void Take(MThreadSafeFifo<int>& fifo) {
    int item = 0;
    while (fifo.Pop(item)) log.push_back(item);
    delivered.Set();
  }
};

TEST(MSchedulerThread, DeliversRegisteredEventsInRegistrationPriority) {
  MSchedulerThread thread(nullptr);
  Deliveries deliveries(thread);
  thread.Start();

  deliveries.blocker.Set();
  ASSERT_TRUE(deliveries.inside.Wait());
  // The lower-priority queue is filled first, so 11 at the head of the log can come only from
  // registration priority, not from the order of the pushes.
  deliveries.second.Push(21);
  deliveries.second.Push(22);
  deliveries.first.Push(11);
  deliveries.release.Set();
  ASSERT_TRUE(deliveries.delivered.Wait());
  ASSERT_TRUE(deliveries.delivered.Wait());

  // Pushed once both queues have been drained, which shows that an event is delivered again after
  // its first callback.
  deliveries.second.Push(23);
  ASSERT_TRUE(deliveries.delivered.Wait());
  // The log is written without a lock on the scheduler thread, so it is read only once Stop has
  // ended that thread.
  thread.Stop();
  EXPECT_EQ(deliveries.log, (std::vector<int>{11, 21, 22, 23}));
  EXPECT_FALSE(thread.IsActive());
}

TEST(MSchedulerThread, RegisteringWhileRunningRaisesThreadRunning) {
  std::atomic<int> destroyed{0};
  // Declared outside the block so that the handle outlives the thread it is registered with.
  Event event;
  {
    MSchedulerThread thread(nullptr);
    thread.Start();
    MString name;
    try {
      thread.RegisterSchedulerEvent(event.Get(), new CountingFunctor(destroyed));
    } catch (const MException& e) {
      name = OuterName(e);
    }
    EXPECT_TRUE(name == _T("MSchedulerThread.RegisterSchedulerEvent:ThreadRunning"));
    // The refused functor is already destroyed here, while the thread object still lives: a caller
    // must not delete it again.
    EXPECT_EQ(destroyed.load(), 1);
    thread.Stop();
    // Accepted now that the thread has stopped. This functor is freed with the thread at the end
    // of the block, which brings the count to 2.
    thread.RegisterSchedulerEvent(event.Get(), new CountingFunctor(destroyed));
  }
  EXPECT_EQ(destroyed.load(), 2);
}

TEST(MSchedulerThread, CallbackErrorEndsTheThreadAndReachesTheHandler) {
  RecordingHandler handler;
  MSchedulerThread thread(&handler);
  Deliveries deliveries(thread);
  deliveries.throwOnSecond = true;
  thread.Start();
  deliveries.second.Push(1);
  ASSERT_TRUE(handler.received.Wait());
  // The handler stores the name before it sets received, so names can be read here although the
  // thread has not been stopped yet.
  ASSERT_EQ(handler.names.size(), 1u);
  EXPECT_TRUE(handler.names[0] == _T("Deliveries.OnSecond:Broken"));
  thread.Stop();
  EXPECT_EQ(deliveries.second.GetCount(), 1u) << "the queued item stays";
}

TEST(MSchedulerThread, DestructorStopsTheThread) {
  auto thread = std::make_unique<MSchedulerThread>(nullptr);
  thread->Start();
  EXPECT_TRUE(thread->IsActive());
  thread.reset();  // joins; a live thread would touch freed events under the sanitizers
}

}  // namespace
