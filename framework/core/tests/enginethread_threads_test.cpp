// The engine thread base: life cycle, dispatch, flush, stop, errors, calls back from the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/core/menginethread.h"
#include "framework/core/mexception.h"
#include "framework/core/tests/support/corethreads.h"
#include "framework/core/tests/support/returnswithin.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/thread.h"
#include "platform/sync/thread_priority.h"
#include "platform/sync/wait.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"

namespace {

using coretest::CountingFunctor;
using coretest::Event;
using coretest::kGenerous;
using coretest::OuterName;
using coretest::RecordingHandler;
using coretest::Signals;

// Runs f and returns the name of the error it raised (empty when none).
template <class F>
MString RaisedName(F f) {
  try {
    f();
  } catch (const MException& e) {
    return OuterName(e);
  }
  return MString();
}

// The usual worker: optionally parked on a gate before it starts serving events; counts the
// callbacks of two events of its own, flushes and stops; records the order of dispatch.
class TestEngine : public MEngineThread {
 public:
  explicit TestEngine(IThreadErrorHandler* handler = nullptr, bool signalStarted = true)
      : MEngineThread(handler), m_signalStarted(signalStarted) {
    AddEvent(eventA.Get(), new MCallbackFunctorImp<TestEngine>(this, &TestEngine::OnA));
    AddEvent(eventB.Get(), new MCallbackFunctorImp<TestEngine>(this, &TestEngine::OnB));
  }
  ~TestEngine() override {
    ForceStop();
  }

  Event eventA;
  Event eventB;
  Event gate{true};
  bool useGate = false;
  Signals dispatched;
  std::atomic<bool> firstWaitTimedOut{false};
  std::atomic<int> flushes{0};
  std::atomic<int> stops{0};
  std::atomic<DWORD> flushThread{0};
  std::atomic<bool> exited{false};
  std::atomic<bool>* exitFlag = nullptr;  // set when the thread function returns
  std::atomic<bool> returnAfterStart{false};
  std::vector<char> order;  // worker only; read after the thread has ended
  MString selfStopError;
  MString selfFlushError;
  bool tryStopSelfInA = false;
  bool tryForceStopInB = false;

 protected:
  void ThreadFunction() override {
    firstWaitTimedOut = !WaitForEvents(0);
    if (!m_signalStarted) return;
    SignalThreadStarted();
    if (returnAfterStart) return;
    if (useGate) WaitForSingleObject(gate.Get(), INFINITE);
    do {
      WaitForEvents(INFINITE);
    } while (!IsStopRequested());
    exited = true;
    if (exitFlag) *exitFlag = true;
  }
  void OnFlush() override {
    flushThread = GetCurrentThreadId();
    ++flushes;
  }
  void OnStop() override { ++stops; }

 private:
  void OnA() {
    order.push_back('A');
    if (tryStopSelfInA) {
      selfStopError = RaisedName([this] { Stop(); });
      selfFlushError = RaisedName([this] { Flush(); });
    }
    dispatched.Set();
  }
  void OnB() {
    order.push_back('B');
    if (tryForceStopInB) ForceStop();
    dispatched.Set();
  }

  bool m_signalStarted;
};

TEST(MEngineThread, StartsStopsAndStartsAgain) {
  TestEngine engine;
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
  EXPECT_FALSE(engine.IsActive());

  engine.Start();
  EXPECT_EQ(engine.GetState(), MEngineThread::Running);
  EXPECT_NE(engine.GetThreadId(), 0u);
  EXPECT_TRUE(engine.firstWaitTimedOut);
  EXPECT_FALSE(engine.IsStopRequested());

  engine.Stop();
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
  EXPECT_EQ(engine.GetThreadId(), 0u);
  EXPECT_TRUE(engine.exited);
  EXPECT_EQ(engine.stops.load(), 1);
  EXPECT_TRUE(engine.IsStopRequested()) << "the stop request stays until the next Start";

  engine.exited = false;
  engine.Start();
  EXPECT_FALSE(engine.IsStopRequested());
  EXPECT_EQ(engine.GetState(), MEngineThread::Running);
  engine.Stop();
  EXPECT_TRUE(engine.exited);
}

TEST(MEngineThread, StartWhileRunningRaisesAlreadyRunning) {
  TestEngine engine;
  engine.Start();
  EXPECT_TRUE(RaisedName([&] { engine.Start(); }) == _T("MEngineThread.Start:AlreadyRunning"));
  EXPECT_EQ(engine.GetState(), MEngineThread::Running);
  engine.Stop();
}

TEST(MEngineThread, StopAndFlushOfAnInactiveEngineReturnAtOnce) {
  TestEngine engine;
  engine.Stop();
  engine.Flush();
  engine.ForceStop();
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
  EXPECT_EQ(engine.flushes.load(), 0);
  EXPECT_EQ(engine.stops.load(), 0);
}

TEST(MEngineThread, ThreadEndingBeforeItIsReadyFailsStart) {
  TestEngine engine(nullptr, /*signalStarted=*/false);
  EXPECT_TRUE(RaisedName([&] { engine.Start(); }) ==
              _T("MEngineThread.Start:ThreadExitedUnexpectedly"));
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
  EXPECT_EQ(engine.GetThreadId(), 0u);
}

TEST(MEngineThread, FlushRunsOnTheWorkerAndReturnsAfterIt) {
  TestEngine engine;
  engine.Start();
  for (int i = 1; i <= 3; ++i) {
    engine.Flush();
    EXPECT_EQ(engine.flushes.load(), i);
  }
  EXPECT_EQ(engine.flushThread.load(), engine.GetThreadId());
  engine.Stop();
}

TEST(MEngineThread, SubclassEventRunsItsCallback) {
  TestEngine engine;
  engine.Start();
  engine.eventB.Set();
  ASSERT_TRUE(engine.dispatched.Wait());
  engine.eventA.Set();
  ASSERT_TRUE(engine.dispatched.Wait());
  engine.Stop();
  EXPECT_EQ(engine.order, (std::vector<char>{'B', 'A'}));
}

TEST(MEngineThread, LowestSignalledEventIsServedFirst) {
  TestEngine engine;
  engine.useGate = true;
  engine.Start();
  engine.eventB.Set();
  engine.eventA.Set();
  engine.gate.Set();
  ASSERT_TRUE(engine.dispatched.Wait());
  ASSERT_TRUE(engine.dispatched.Wait());
  engine.Stop();
  EXPECT_EQ(engine.order, (std::vector<char>{'A', 'B'}));
}

TEST(MEngineThread, StopIsServedBeforeSubclassEvents) {
  TestEngine engine;
  engine.useGate = true;
  engine.Start();
  engine.eventA.Set();
  std::thread stopper([&] { engine.Stop(); });
  ASSERT_EQ(WaitForSingleObject(engine.GetStopEvent(), kGenerous), WAIT_OBJECT_0);
  engine.gate.Set();
  stopper.join();
  EXPECT_EQ(engine.stops.load(), 1);
  EXPECT_TRUE(engine.order.empty());
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
}

TEST(MEngineThread, WorkerCannotStopOrFlushItself) {
  TestEngine engine;
  engine.tryStopSelfInA = true;
  engine.Start();
  engine.eventA.Set();
  ASSERT_TRUE(engine.dispatched.Wait());
  engine.Stop();
  EXPECT_TRUE(engine.selfStopError == _T("MEngineThread.Stop:CannotStopSelf"));
  EXPECT_TRUE(engine.selfFlushError == _T("MEngineThread.Flush:CannotFlushSelf"));
}

// Calls its worker makes into its own engine while the owner holds the engine's lock and waits
// for the worker: before it signals started (the owner is in Start) and in OnStop (the owner is
// in Stop). Each gives the name of the error it raised, empty for none.
class ReentrantEngine : public MEngineThread {
 public:
  ReentrantEngine() : MEngineThread(nullptr) {}
  ~ReentrantEngine() override { ForceStop(); }

  std::vector<MString> beforeStarted;  // written by the worker before it signals started
  std::vector<MString> inStop;         // written by the worker before it ends

 protected:
  void ThreadFunction() override {
    // No ForceStop here: it would request the stop.
    beforeStarted = {RaisedName([this] { Start(); }), RaisedName([this] { Flush(); }),
                     RaisedName([this] { Stop(); })};
    SignalThreadStarted();
    do {
      WaitForEvents(INFINITE);
    } while (!IsStopRequested());
  }
  void OnStop() override {
    inStop = {RaisedName([this] { Start(); }), RaisedName([this] { Flush(); }),
              RaisedName([this] { Stop(); }), RaisedName([this] { ForceStop(); })};
  }
};

TEST(MEngineThread, WorkerCallingBackWhileItsOwnerWaitsIsRefusedWithoutBlocking) {
  auto engine = std::make_unique<ReentrantEngine>();
  ReentrantEngine* e = engine.get();
  if (!testbound::ReturnsWithin(testbound::kBound, [e] { e->Start(); }) ||
      !testbound::ReturnsWithin(testbound::kBound, [e] { e->Stop(); })) {
    engine.release();  // the blocked threads still use it
    FAIL() << "the worker waited for the lock its owner holds while the owner waits for it";
  }
  const std::vector<MString> started = {_T("MEngineThread.Start:AlreadyRunning"),
                                        _T("MEngineThread.Flush:CannotFlushSelf"),
                                        _T("MEngineThread.Stop:CannotStopSelf")};
  EXPECT_TRUE(engine->beforeStarted == started);
  std::vector<MString> stopping = started;
  stopping.push_back(MString());  // ForceStop raises nothing
  EXPECT_TRUE(engine->inStop == stopping);
  EXPECT_EQ(engine->GetState(), MEngineThread::Inactive);
}

TEST(MEngineThread, ForceStopOnTheWorkerRequestsTheStopAndTheOwnerJoins) {
  TestEngine engine;
  engine.tryForceStopInB = true;
  engine.Start();
  engine.eventB.Set();
  ASSERT_EQ(WaitForSingleObject(engine.GetStopEvent(), kGenerous), WAIT_OBJECT_0);
  EXPECT_TRUE(engine.IsActive()) << "the worker cannot release itself";
  engine.Stop();
  EXPECT_TRUE(engine.exited);
  EXPECT_EQ(engine.GetState(), MEngineThread::Inactive);
}

TEST(MEngineThread, SixtyFourHandlesAtMost) {
  std::atomic<int> destroyed{0};
  {
    TestEngine engine;  // flush, stop and two events of its own: 4 handles
    std::vector<std::unique_ptr<Event>> events;
    for (int i = 0; i < 60; ++i) {
      events.push_back(std::make_unique<Event>());
      engine.AddEvent(events.back()->Get(), new CountingFunctor(destroyed));
    }
    Event extra;
    EXPECT_TRUE(RaisedName([&] { engine.AddEvent(extra.Get(), new CountingFunctor(destroyed)); }) ==
                _T("MEngineThread.AddEvent:TooManyWaitableEvents"));
    EXPECT_EQ(destroyed.load(), 1) << "a refused callback is freed";

    // The 64th handle is served.
    engine.Start();
    events.back()->Set();
    engine.Flush();
    engine.Stop();
  }
  EXPECT_EQ(destroyed.load(), 61);
}

class ThrowingEngine : public MEngineThread {
 public:
  explicit ThrowingEngine(IThreadErrorHandler* handler) : MEngineThread(handler) {}
  ~ThrowingEngine() override { ForceStop(); }

 protected:
  void ThreadFunction() override {
    SignalThreadStarted();
    ThrowError(_T("ThrowingEngine"), _T("ThreadFunction"), _T("Broken"));
  }
};

TEST(MEngineThread, EscapingErrorGoesToTheHandlerAndTheEngineStaysActive) {
  RecordingHandler handler;
  ThrowingEngine engine(&handler);
  engine.Start();
  ASSERT_TRUE(handler.received.Wait());
  ASSERT_EQ(handler.names.size(), 1u);
  EXPECT_TRUE(handler.names[0] == _T("ThrowingEngine.ThreadFunction:Broken"));
  EXPECT_TRUE(engine.IsActive()) << "a returned thread function leaves the state Running";
  EXPECT_TRUE(RaisedName([&] { engine.Flush(); }) ==
              _T("MEngineThread.Flush:ThreadExitedUnexpectedly"));
  engine.Stop();
  EXPECT_FALSE(engine.IsActive());

  // A flush request refused because the thread had ended does not carry over to the next run.
  engine.Start();
  ASSERT_TRUE(handler.received.Wait());
  engine.Stop();
}

// Any other exception leaving the thread function is handed to the handler's crash handling as
// a C++ exception and then goes on, to the end of the process.
class CrashingEngine : public MEngineThread {
 public:
  class Handler : public IThreadErrorHandler {
   public:
    void OnSpontaneousError(const MException&) override { std::fputs("spontaneous\n", stderr); }
    void OnUnhandledException(EXCEPTION_POINTERS* exception) override {
      std::fprintf(stderr, "unhandled %08X\n",
                   static_cast<unsigned>(exception->ExceptionRecord->ExceptionCode));
    }
  };
  explicit CrashingEngine(IThreadErrorHandler* handler) : MEngineThread(handler) {}
  ~CrashingEngine() override { ForceStop(); }

 protected:
  void ThreadFunction() override {
    SignalThreadStarted();
    throw std::runtime_error("not a framework error");
  }
};

TEST(MEngineThreadDeathTest, AnyOtherEscapingExceptionGoesToTheCrashHandlerAndOn) {
  EXPECT_DEATH(
      {
        CrashingEngine::Handler handler;
        CrashingEngine engine(&handler);
        engine.Start();
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // ended by the worker
      },
      "unhandled E06D7363");
}

TEST(MEngineThread, RefusedFlushDoesNotCarryOverToTheNextRun) {
  TestEngine engine;
  engine.returnAfterStart = true;
  engine.Start();
  EXPECT_TRUE(RaisedName([&] { engine.Flush(); }) ==
              _T("MEngineThread.Flush:ThreadExitedUnexpectedly"));
  engine.Stop();
  EXPECT_EQ(engine.flushes.load(), 0);

  // A request left from the refused flush would be served by the new thread at once and its
  // "done" signal would let the next Flush return before its own OnFlush ran.
  engine.returnAfterStart = false;
  engine.Start();
  engine.Flush();
  engine.Stop();
  EXPECT_EQ(engine.flushes.load(), 1);
}

TEST(MEngineThread, DestroyingARunningEngineStopsAndJoinsIt) {
  std::atomic<bool> exited{false};
  auto engine = std::make_unique<TestEngine>();
  engine->exitFlag = &exited;
  engine->Start();
  engine.reset();
  EXPECT_TRUE(exited.load()) << "the destructor returned before the thread function";
}

TEST(MEngineThread, SetPriorityPercentageMapsToThreadPriorities) {
  struct Case {
    unsigned percentage;
    int priority;
  };
  const Case cases[] = {
      {0, THREAD_PRIORITY_IDLE},           {9, THREAD_PRIORITY_IDLE},
      {10, THREAD_PRIORITY_LOWEST},        {19, THREAD_PRIORITY_LOWEST},
      {20, THREAD_PRIORITY_BELOW_NORMAL},  {39, THREAD_PRIORITY_BELOW_NORMAL},
      {40, THREAD_PRIORITY_NORMAL},        {59, THREAD_PRIORITY_NORMAL},
      {60, THREAD_PRIORITY_ABOVE_NORMAL},  {79, THREAD_PRIORITY_ABOVE_NORMAL},
      {80, THREAD_PRIORITY_HIGHEST},       {89, THREAD_PRIORITY_HIGHEST},
      {90, THREAD_PRIORITY_TIME_CRITICAL}, {100, THREAD_PRIORITY_TIME_CRITICAL},
  };
  for (const Case& c : cases) {
    // A thread of its own each time: a lowered priority cannot be raised again without privilege.
    std::thread([&c] {
      try {
        MEngineThread::SetPriorityPercentage(c.percentage);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), c.priority) << c.percentage;
      } catch (const MException& e) {
        // Raising a priority takes privilege; the refusal is reported with its code.
        EXPECT_GT(c.priority, THREAD_PRIORITY_NORMAL) << c.percentage;
        EXPECT_TRUE(OuterName(e) == _T("MEngineThread.SetPriorityPercentage:SetThreadPriority"));
        const MErrorParameters& parameters = e.GetError(0)->GetParameters();
        auto it = parameters.find(_T("winErrorCode"));
        ASSERT_NE(it, parameters.end());
        EXPECT_TRUE(it->second == _T("5"));  // ERROR_ACCESS_DENIED
      }
    }).join();
  }
  std::thread([] {
    EXPECT_TRUE(RaisedName([] { MEngineThread::SetPriorityPercentage(101); }) ==
                _T("MEngineThread.SetPriorityPercentage:InvalidArgument"));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  }).join();
}

}  // namespace
