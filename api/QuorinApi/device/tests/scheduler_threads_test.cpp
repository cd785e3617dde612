// The incoming-event scheduler: what it delivers to its device, in which order and on which
// thread, how it folds blocking changes, and that failures of the device neither lose events
// nor end its thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/mhandheldmeasurementdevice.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"

namespace {

using devicetest::Caught;
using devicetest::ErrorName;
using devicetest::Recorder;

// Passed to the scheduler as its handler for thread errors. The test of a failing error handler
// expects this recorder to stay empty, so it shows whether a failure left the delivery path.
class RecordingThreadErrors : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& error) override { errors.Add(error); }
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  Recorder<MException> errors;
};

// A device that records what the scheduler hands it, each delivery as one line.
class Target : public MHandheldMeasurementDevice {
 public:
  Target(devicetest::FakeRoot& root, MMeasurementDeviceScheduler& scheduler)
      : MHandheldMeasurementDevice(&root, &scheduler, &root, &root) {}

  // The delivery is recorded before the throw, so a refused error still counts in WaitFor and
  // keeps its place in the order.
  void HandleSpontaneousError(const MException& error) override {
    deliveries.Add(_T("error ") + ErrorName(error));
    if (failErrors) ThrowError(_T("Target"), _T("HandleSpontaneousError"), _T("Refused"));
  }
  // The event is logged as its enum number: ButtonEvent_ShortUp on button 7 gives "button 7 1".
  // The default failingButton of -1 lies outside the range of BYTE, so no button fails until a
  // test sets it.
  bool HandleLocaliserButtonEvent(BYTE button, ButtonEvent event) override {
    MString line;
    line.Format(_T("button %d %d"), button, static_cast<int>(event));
    deliveries.Add(line);
    if (button == failingButton) ThrowError(_T("Target"), _T("Button"), _T("Refused"));
    return true;
  }
  void BlockLocaliser(bool blocked) override {
    deliveries.Add(blocked ? _T("block 1") : _T("block 0"));
  }

  Recorder<MString> deliveries;
  bool failErrors = false;
  int failingButton = -1;
};

class Scheduler : public testing::Test {
 protected:
  // Members are destroyed in reverse order, so target goes before the scheduler that delivers to
  // it. Disabling here, ahead of both, keeps a late delivery from reaching a destroyed target.
  ~Scheduler() override { scheduler.Disable(); }

  // Declared first so that COM is initialised before the other members exist and is released after
  // they are gone.
  devicetest::Apartment apartment;
  devicetest::FakeRoot root;
  RecordingThreadErrors threadErrors;
  MMeasurementDeviceScheduler scheduler{&threadErrors};
  Target target{root, scheduler};
};

TEST_F(Scheduler, EnableWithoutTargetIsRefused) {
  const MException error = Caught([&] { scheduler.Enable(nullptr); });
  EXPECT_EQ(ErrorName(error), _T("MMeasurementDeviceScheduler.Enable:TargetNull"));
  // Nothing runs: a queued event waits.
  scheduler.ScheduleLocaliserButtonEvent(1, ButtonEvent_Down);
  // The refused Enable must leave the scheduler usable: this one succeeds and delivers the button
  // queued in between.
  scheduler.Enable(&target);
  ASSERT_TRUE(target.deliveries.WaitFor(1));
}

// Six events are queued before Enable, but four deliveries follow. The three blocking changes
// (true, false, true) fold into one with the last value, "block 1", which overtakes the button
// queued first; the buttons keep their own order.
TEST_F(Scheduler, WhatWaitsIsDeliveredBlockingFirstThenErrorsThenButtons) {
  scheduler.ScheduleLocaliserButtonEvent(7, ButtonEvent_ShortUp);
  scheduler.ScheduleSpontaneousError(MException(MError(_T("Driver"), _T("Run"), _T("Lost"))));
  scheduler.ScheduleBlockLocaliser(true);
  scheduler.ScheduleBlockLocaliser(false);
  scheduler.ScheduleBlockLocaliser(true);
  scheduler.ScheduleLocaliserButtonEvent(8, ButtonEvent_LongDown);
  scheduler.Enable(&target);
  ASSERT_TRUE(target.deliveries.WaitFor(4));
  EXPECT_EQ(target.deliveries.Values(),
            (std::vector<MString>{_T("block 1"), _T("error Driver.Run:Lost"), _T("button 7 1"),
                                  _T("button 8 2")}));
  // Every delivery must come from one and the same thread, and that must not be the test's own.
  for (const std::thread::id& thread : target.deliveries.Threads()) {
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(thread, target.deliveries.Threads()[0]);
  }
}

// Three buttons give four deliveries. Button 2 is recorded and then throws, and the resulting
// error is delivered before button 3, because waiting errors go ahead of waiting buttons.
TEST_F(Scheduler, AButtonThatFailsBecomesAnErrorAndTheNextButtonsFollow) {
  target.failingButton = 2;
  scheduler.Enable(&target);
  for (BYTE button = 1; button <= 3; ++button) {
    scheduler.ScheduleLocaliserButtonEvent(button, ButtonEvent_Down);
  }
  ASSERT_TRUE(target.deliveries.WaitFor(4));
  EXPECT_EQ(target.deliveries.Values(),
            (std::vector<MString>{_T("button 1 0"), _T("button 2 0"), _T("error Target.Button:Refused"),
                                  _T("button 3 0")}));
}

// Both errors are recorded although the handler throws each time. The later button shows that the
// thread still runs, and the empty threadErrors that the failures were not passed on.
TEST_F(Scheduler, AFailingErrorHandlerDoesNotEndTheThread) {
  target.failErrors = true;
  scheduler.Enable(&target);
  scheduler.ScheduleSpontaneousError(MException(MError(_T("A"), _T("B"), _T("First"))));
  scheduler.ScheduleSpontaneousError(MException(MError(_T("A"), _T("B"), _T("Second"))));
  ASSERT_TRUE(target.deliveries.WaitFor(2));
  scheduler.ScheduleLocaliserButtonEvent(5, ButtonEvent_DoubleUp);
  ASSERT_TRUE(target.deliveries.WaitFor(3));
  EXPECT_EQ(target.deliveries.Values()[2], _T("button 5 5"));
  EXPECT_EQ(threadErrors.errors.Count(), 0u);
}

// Disable ends delivery but not queueing. Both events scheduled meanwhile arrive after the second
// Enable, again blocking before buttons.
TEST_F(Scheduler, EventsOfADisabledSchedulerWaitForTheNextEnable) {
  scheduler.Enable(&target);
  scheduler.ScheduleBlockLocaliser(true);
  ASSERT_TRUE(target.deliveries.WaitFor(1));
  scheduler.Disable();
  scheduler.ScheduleBlockLocaliser(false);
  scheduler.ScheduleLocaliserButtonEvent(9, ButtonEvent_Down);
  EXPECT_EQ(target.deliveries.Count(), 1u);
  scheduler.Enable(&target);
  ASSERT_TRUE(target.deliveries.WaitFor(3));
  EXPECT_EQ(target.deliveries.Values(),
            (std::vector<MString>{_T("block 1"), _T("block 0"), _T("button 9 0")}));
}

}  // namespace
