// A scheduler callback that calls back into its own thread while the owner stops it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mschedulerthread.h"
#include "framework/core/tests/support/returnswithin.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

namespace {

MString RaisedOnThread(void (*call)(MSchedulerThread&), MSchedulerThread& thread) {
  try {
    call(thread);
  } catch (const MException& e) {
    return e.GetError(e.GetCount() - 1)->GetName();
  }
  return MString();
}

// Its callback waits, inside the scheduler thread, until the owner has asked for the stop and
// so holds the engine's lock while it waits for the thread; then it calls back into the thread.
class StopProbe {
 public:
  explicit StopProbe(MSchedulerThread& thread)
      : event(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
        inside(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
        m_thread(thread) {
    thread.RegisterSchedulerEvent(event, new MCallbackFunctorImp<StopProbe>(this, &StopProbe::OnEvent));
  }
  ~StopProbe() {
    CloseHandle(inside);
    CloseHandle(event);
  }
  StopProbe(const StopProbe&) = delete;
  StopProbe& operator=(const StopProbe&) = delete;

  HANDLE event;
  HANDLE inside;
  bool sawStop = false;
  std::vector<MString> names;  // written on the scheduler thread before it ends

 private:
  void OnEvent() {
    SetEvent(inside);
    sawStop = WaitForSingleObject(m_thread.GetStopEvent(), testbound::kBound) == WAIT_OBJECT_0;
    names = {RaisedOnThread([](MSchedulerThread& t) { t.Flush(); }, m_thread),
             RaisedOnThread([](MSchedulerThread& t) { t.Stop(); }, m_thread),
             RaisedOnThread([](MSchedulerThread& t) { t.ForceStop(); }, m_thread),
             RaisedOnThread([](MSchedulerThread& t) { t.Start(); }, m_thread)};
  }

  MSchedulerThread& m_thread;
};

TEST(MSchedulerThread, CallbackCallingBackDuringStopIsRefusedWithoutBlocking) {
  auto thread = std::make_unique<MSchedulerThread>(nullptr);
  auto probe = std::make_unique<StopProbe>(*thread);
  thread->Start();
  SetEvent(probe->event);
  ASSERT_EQ(WaitForSingleObject(probe->inside, testbound::kBound), WAIT_OBJECT_0);
  MSchedulerThread* t = thread.get();
  if (!testbound::ReturnsWithin(testbound::kBound, [t] { t->Stop(); })) {
    thread.release();  // the blocked threads still use both
    probe.release();
    FAIL() << "the callback waited for the lock its owner holds while the owner waits for it";
  }
  EXPECT_TRUE(probe->sawStop);
  const std::vector<MString> expected = {_T("MEngineThread.Flush:CannotFlushSelf"),
                                         _T("MEngineThread.Stop:CannotStopSelf"), MString(),
                                         _T("MEngineThread.Start:AlreadyRunning")};
  EXPECT_TRUE(probe->names == expected);
  EXPECT_FALSE(thread->IsActive());
}

}  // namespace
