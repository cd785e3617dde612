// The acquisition thread's scan callback on its own: the indices of triggered positions from
// the library's scan counter and the trigger monitor's cycle numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"
#include "platform/sync/event.h"

namespace {

namespace WinRds = Cimcore::WinRds;

// Error reports are dropped, so a test sees a failure only through the callback's return value or
// the recorded indices.
struct Handlers : IThreadErrorHandler, IRecoverableErrorHandler {
  void OnSpontaneousError(const MException&) override {}
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}
  void OnBenignAsynchronousError(const MException&) override {}
};

struct Buttons : IButtonStateConsumer<MCycleSamplingTool> {
  void EnableAllEvents(bool) override {}
  bool EnableEvent(BYTE, ButtonEvent, bool) override { return true; }
  bool SetButtonState(BYTE, bool, const MCycleSamplingTool&) override { return true; }
};

struct Sink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool&) override {}
};

// Keeps just the index of each sample, in order of arrival, so a lost, repeated or misnumbered
// cycle shows up as a difference between two vectors.
struct Consumer : ICycleConsumerSamplingTool {
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override {
    indices.push_back(sample.index);
  }
  std::vector<LONG> indices;
};

struct Triggered {
  std::int32_t counter;
  std::uint32_t timestamp;  // in ticks of 4999 us; a 50 Hz period is 4 ticks
};

struct Case {
  const char* name;
  std::vector<Triggered> positions;
  std::vector<LONG> indices;
};

// A scanning measurement at 50 Hz expected under command set 7, fed triggered positions.
std::vector<LONG> Indices(const std::vector<Triggered>& positions) {
  Handlers handlers;
  Buttons buttons;
  Sink sink;
  Consumer consumer;
  // Declared outside the inner block, as are the stubs, because the thread holds pointers to them
  // and this handle; the block's end destroys the thread before the handle is closed.
  const HANDLE triggerReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    MCimcoreAcquisitionThread thread(&handlers, &handlers, &buttons, &sink, triggerReady);
    MCimcoreConnectionSettings connection;
    connection.WinRdsCommandSet = 7;
    MCimcoreMeasurementSettings measurement(true, true);
    // At 50 Hz a period is 20 ms, and 4 ticks of 4999 us make 19.996 ms, so timestamps 4 apart
    // count as one period.
    measurement.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(50.0);
    thread.Initialise(connection, measurement, &consumer);
    for (const Triggered& position : positions) {
      WinRds::ScanRecord record{};
      record.kind = 1;
      record.counter = position.counter;
      record.timestamp = position.timestamp;
      record.position.values[0] = 100;
      // The callback is called directly, on the test's own thread; a false result is reported but
      // the remaining positions are still fed.
      EXPECT_TRUE(thread.OnWinRdsScanPosition(&record));
    }
  }
  CloseHandle(triggerReady);
  return consumer.indices;
}

TEST(CimcoreAcquisition, TriggeredScanPositionsAreNumberedByCounterAndCycle) {
  constexpr std::int32_t kMax = 0x7FFFFFFF;
  // In the second case the counter goes from 11 to 12 while the time goes from 4 to 12 ticks, two
  // periods, so the index expected is 11 + 2 = 13. In the third, the counter wraps from 2147483647
  // to -2147483648 and the indices wrap with it.
  const Case cases[] = {
      {"counter and cycles agree", {{10, 0}, {11, 4}, {13, 12}}, {10, 11, 13}},
      {"the counter missed a trigger the cycles saw", {{10, 0}, {11, 4}, {12, 12}}, {10, 11, 13}},
      {"the counter passes its largest value",
       {{kMax, 0}, {-kMax - 1, 4}, {-kMax, 8}},
       {kMax, -kMax - 1, -kMax}},
      {"the first counter is the smallest value",
       {{-kMax - 1, 0}, {-kMax, 4}},
       {-kMax - 1, -kMax}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new thread and consumer, so no numbering carries over from the one before.
    EXPECT_EQ(Indices(c.positions), c.indices);
  }
}

}  // namespace
