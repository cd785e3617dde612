// The gesture recogniser on a clock the test steps: each gesture at its timings, the sample of
// the first press, enabled events, the consumer, and delivery at Stop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <tuple>
#include <vector>

#include "framework/driverfw/mbuttonsstatehelper.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "framework/driverfw/tests/support/testdriver.h"

namespace {

using Helper = MButtonsStateHelper<MCycleSamplingTool>;
using Event = std::tuple<ButtonEvent, int, LONG>;  // type, button, index of the sample

// Collects events on the thread that delivers them while the test thread waits and reads, so the
// list is used only under the mutex.
class Recorder : public Helper::MButtonEventConsumer {
 public:
  void OnButtonEvent(const Helper::MButtonEvent& event) override {
    // Passed before the mutex is taken, so a consumer held at the gate does not block WaitForCount
    // or Events.
    if (gate) gate->Pass();
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(event.type, event.button, event.sample.index);
    m_changed.notify_all();
  }
  // True as soon as at least n events have come, false after kWait. It does not show that no
  // further event follows; the tests compare the whole list after Stop for that.
  bool WaitForCount(size_t n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, drivertest::kWait, [&] { return m_events.size() >= n; });
  }
  std::vector<Event> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }

  drivertest::Gate* gate = nullptr;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};

class Gestures : public testing::Test {
 protected:
  void SetUp() override { Begin(MButtonsStateHelperSettings()); }

  // Settings and consumer are in place before the threads start. Start(2) gives buttons 0 and 1.
  // Also used to start again after a Stop.
  void Begin(const MButtonsStateHelperSettings& settings) {
    helper.SetSettings(settings);
    helper.SetConsumer(&recorder);
    ASSERT_TRUE(helper.Start(2));
  }
  static MCycleSamplingTool Sample(LONG index) {
    MCycleSamplingTool sample;
    sample.index = index;
    return sample;
  }
  void Press(int button, LONG index) {
    ASSERT_TRUE(helper.SetButtonState(static_cast<BYTE>(button), true, Sample(index)));
  }
  void Release(int button, LONG index) {
    ASSERT_TRUE(helper.SetButtonState(static_cast<BYTE>(button), false, Sample(index)));
  }
  // Every event once the recogniser has stopped (and so delivered what was queued).
  std::vector<Event> Final() {
    helper.Stop();
    return recorder.Events();
  }

  // The helper is declared last and so destroyed first, while the clock and recorder it uses still
  // exist.
  drivertest::SteppedClock clock;
  Recorder recorder;
  Helper helper{&clock};
};

TEST_F(Gestures, ShortPressEndsAfterTheDoubleClickTime) {
  Press(0, 1);
  ASSERT_TRUE(recorder.WaitForCount(1));
  // One millisecond short of the 1000 ms long press. The release at 999 opens the 200 ms
  // double-click time, which ends at 1199; the press of button 1 comes at 1198.
  clock.Advance(999);
  Release(0, 2);
  clock.Advance(199);
  Press(1, 3);  // another button's event shows that button 0 gave none yet
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_EQ(recorder.Events()[1], Event(ButtonEvent_Down, 1, 3));
  clock.Advance(1);
  ASSERT_TRUE(recorder.WaitForCount(3));
  // The ShortUp carries sample 1, that of the press, not sample 2 of the release. Button 1 is
  // still down at Stop and gives no further event.
  EXPECT_EQ(Final(),
            (std::vector<Event>{
                {ButtonEvent_Down, 0, 1}, {ButtonEvent_Down, 1, 3}, {ButtonEvent_ShortUp, 0, 1}}));
}

TEST_F(Gestures, LongPress) {
  Press(0, 1);
  clock.Advance(1000);
  // Waits for the LongDown before releasing, so that the release ends a long press.
  ASSERT_TRUE(recorder.WaitForCount(2));
  Release(0, 2);
  EXPECT_EQ(Final(), (std::vector<Event>{{ButtonEvent_Down, 0, 1},
                                         {ButtonEvent_LongDown, 0, 1},
                                         {ButtonEvent_LongUp, 0, 1}}));
}

TEST_F(Gestures, DoubleClickCarriesTheFirstSampleAndNoShortUp) {
  Press(0, 1);
  clock.Advance(50);
  Release(0, 2);
  // The second press comes at 249, 199 ms after the release at 50 and so just inside the 200 ms.
  clock.Advance(199);
  Press(0, 3);
  clock.Advance(2000);  // the second press held long gives no LongDown
  Release(0, 4);
  // Leaves time for a late ShortUp, which the exact list below would show.
  clock.Advance(2000);
  EXPECT_EQ(Final(), (std::vector<Event>{{ButtonEvent_Down, 0, 1},
                                         {ButtonEvent_DoubleDown, 0, 1},
                                         {ButtonEvent_DoubleUp, 0, 1}}));
}

TEST_F(Gestures, NoDoubleClicksGivesShortUpAtTheRelease) {
  // SetUp has already started the helper with the default settings, so it is stopped before it
  // begins again with others.
  helper.Stop();
  MButtonsStateHelperSettings settings;
  settings.DoubleClickTimeout_ms = 0;
  Begin(settings);
  Press(1, 1);
  // With a double-click time of 0 there is nothing to wait for: the ShortUp comes without any step
  // of the clock.
  Release(1, 2);
  EXPECT_EQ(Final(), (std::vector<Event>{{ButtonEvent_Down, 1, 1}, {ButtonEvent_ShortUp, 1, 1}}));
}

TEST_F(Gestures, TimeOutsStartAtTheirStateChange) {
  Press(0, 1);
  clock.Advance(600);
  Release(0, 2);  // the long-press timer is replaced by the double-click timer
  // The release at 600 puts the ShortUp at 800. The last step runs to 1800, past 1000 where the
  // long press would have ended, and must add no LongDown.
  clock.Advance(200);
  ASSERT_TRUE(recorder.WaitForCount(2));
  clock.Advance(1000);
  EXPECT_EQ(Final(), (std::vector<Event>{{ButtonEvent_Down, 0, 1}, {ButtonEvent_ShortUp, 0, 1}}));
}

TEST_F(Gestures, DisabledEventsStillMoveTheButton) {
  ASSERT_TRUE(helper.EnableEvent(0, ButtonEvent_Down, false));
  Press(0, 1);
  clock.Advance(1000);
  // The Down is disabled, so the first event to arrive is the LongDown.
  ASSERT_TRUE(recorder.WaitForCount(1));
  Release(0, 2);
  // The release above has already settled the LongUp, which must still arrive. The press and
  // release that follow give nothing.
  helper.EnableAllEvents(false);
  Press(0, 3);
  Release(0, 4);
  EXPECT_EQ(Final(),
            (std::vector<Event>{{ButtonEvent_LongDown, 0, 1}, {ButtonEvent_LongUp, 0, 1}}));
}

TEST_F(Gestures, UnknownButtonsAreRefused) {
  EXPECT_FALSE(helper.EnableEvent(2, ButtonEvent_Down, false));
  EXPECT_FALSE(helper.SetButtonState(2, true, Sample(1)));
  EXPECT_TRUE(helper.SetButtonState(0, false, Sample(1))) << "a release in idle changes nothing";
  Press(0, 1);
  EXPECT_EQ(Final(), std::vector<Event>{Event(ButtonEvent_Down, 0, 1)});
  EXPECT_FALSE(helper.SetButtonState(0, false, Sample(1))) << "no thread after Stop";
}

TEST_F(Gestures, EventsWithoutConsumerAreDropped) {
  helper.SetConsumer(nullptr);
  Press(0, 1);
  // Stopping before the consumer is set again matters: a Down still queued could otherwise reach
  // the recorder. The press after the restart gives a Down again, so the button does not stay
  // pressed across Stop.
  helper.Stop();  // delivers the Down to nobody
  Begin(MButtonsStateHelperSettings());
  Press(0, 2);
  EXPECT_EQ(Final(), std::vector<Event>{Event(ButtonEvent_Down, 0, 2)});
}

TEST_F(Gestures, StopDeliversEveryQueuedEvent) {
  drivertest::Gate gate;
  recorder.gate = &gate;
  Press(0, 1);
  // From here the first Down is held inside the consumer, and the events of the next three calls
  // have to queue behind it. The clock never moves, so the second press falls within the
  // double-click time.
  ASSERT_TRUE(gate.WaitForArrival());  // the consumer holds the dispatcher
  Release(0, 2);
  Press(0, 3);
  Release(0, 4);
  // Stop runs on another thread because it cannot finish while the consumer is held; the gate is
  // opened from this one. The bounded wait turns a hanging Stop into a test failure.
  auto stopped = std::async(std::launch::async, [&] { helper.Stop(); });
  gate.Open();
  ASSERT_EQ(stopped.wait_for(drivertest::kWait), std::future_status::ready);
  EXPECT_EQ(recorder.Events(), (std::vector<Event>{{ButtonEvent_Down, 0, 1},
                                                   {ButtonEvent_DoubleDown, 0, 1},
                                                   {ButtonEvent_DoubleUp, 0, 1}}));
}

TEST(ButtonsStateHelperSettings, TaggedForm) {
  MButtonsStateHelperSettings settings;
  settings.LongPressDuration_ms = 750;
  MString xml;
  ASSERT_TRUE(settings.WriteXML(xml, _T("MButtonsStateHelperSettings")));
  MButtonsStateHelperSettings read;
  ASSERT_TRUE(read.ReadXML(xml, _T("MButtonsStateHelperSettings")));
  // One value differs from its default and one keeps it, so the round trip covers both.
  EXPECT_EQ(read.LongPressDuration_ms, 750u);
  EXPECT_EQ(read.DoubleClickTimeout_ms, 200u);
}

}  // namespace
