// The acquisition thread's scan and record callbacks allocate nothing per position: counted by
// an operator new of this program's own over a second of positions at 1 kHz with the
// scanner's triggered ones at 60 Hz among them, once the first of each kind has gone through.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"
#include "platform/sync/event.h"

namespace {
// Atomic because the replaced operators count allocations from whichever thread makes them.
std::atomic<long> g_allocations{0};
}  // namespace

// Replaces the global operator for the whole program. A request for 0 bytes asks malloc for 1,
// since malloc(0) may return null and this operator must not.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// The counting operators new allocate with malloc, so their deletes free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace WinRds = Cimcore::WinRds;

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
  void OnCycleSamplingTool(const MCycleSamplingTool&) override { ++samples; }
  long samples = 0;
};

struct Consumer : ICycleConsumerSamplingTool {
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool&) override { ++cycles; }
  long cycles = 0;
};

// Calls the thread object's callbacks directly from the test; the thread itself is never started.
class CimcoreAcquisitionAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    const long start = g_allocations.load();
    // Forces an allocation to prove the replaced operator is in use; without this check, a count
    // of 0 in the tests would prove nothing.
    std::vector<double> counted(64);
    ASSERT_GT(g_allocations.load(), start) << "the count sees this program's allocations";
    triggerReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread = std::make_unique<MCimcoreAcquisitionThread>(&handlers, &handlers, &buttons, &sink,
                                                         triggerReady);
  }
  void TearDown() override {
    // The thread holds the event handle, so it goes before the handle is closed.
    thread.reset();
    CloseHandle(triggerReady);
  }
  void Initialise(bool scanning) {
    MCimcoreConnectionSettings connection;
    connection.WinRdsCommandSet = 7;
    MCimcoreMeasurementSettings measurement(scanning, true);
    // Matches the 60 Hz at which the scan test produces its triggers.
    measurement.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(60.0);
    thread->Initialise(connection, measurement, &consumer);
  }

  Handlers handlers;
  Buttons buttons;
  Sink sink;
  Consumer consumer;
  HANDLE triggerReady = nullptr;
  std::unique_ptr<MCimcoreAcquisitionThread> thread;
};

TEST_F(CimcoreAcquisitionAllocations, ScanPositionsAllocateNothing) {
  Initialise(true);
  WinRds::ScanRecord record{};
  // The cast selects the callback interface's part of the object, whose address may differ from
  // that of the object itself.
  record.user = static_cast<IWinRdsScanCallback*>(thread.get());
  for (int k = 0; k < 12; ++k) record.position.values[k] = 100.0 + k;
  for (int k = 0; k < 7; ++k) record.angles[k] = 0.1 * (k + 1);
  std::int32_t counter = 0;
  double nextTrigger = 0;
  // Delivers the position for one millisecond, as a triggered one if a trigger has come due: at 0,
  // 17 and 34 ms for the first three.
  const auto deliver = [&](int ms) {
    const double t = ms / 1000.0;
    record.kind = 0;
    if (t >= nextTrigger) {
      record.kind = 1;
      record.counter = ++counter;
      // The stamp counts whole ticks of 4999 microseconds: 17 ms gives 3 and 34 ms gives 6.
      record.timestamp = static_cast<std::uint32_t>(std::floor(t * 1e6 / 4999.0));
      // Advances from the due time, not from t, so rounding up to the next millisecond does not
      // add up over the second.
      nextTrigger += 1.0 / 60.0;
    }
    return MCimcoreAcquisitionThread::OnScanPositionStatic(&record);
  };
  // Millisecond 0 is a triggered position and millisecond 1 a plain one, so both paths have run
  // before the baseline is read.
  ASSERT_EQ(deliver(0), 0);
  ASSERT_EQ(deliver(1), 0);
  const long before = g_allocations.load();
  for (int ms = 2; ms < 1000; ++ms) ASSERT_EQ(deliver(ms), 0) << ms;
  EXPECT_EQ(g_allocations.load() - before, 0);
  // Triggers fall due at 0/60 to 59/60 of a second, the last delivered at 984 ms; the next would
  // be due at 1000 ms, past the loop. The count includes the one delivered before the baseline.
  EXPECT_EQ(consumer.cycles, 60);
}

TEST_F(CimcoreAcquisitionAllocations, RecordCallbackPositionsAllocateNothing) {
  Initialise(false);
  WinRds::RecordCallbackRecord record{};
  for (int k = 0; k < 12; ++k) record.position.values[k] = 100.0 + k;
  for (int k = 0; k < 7; ++k) record.angles[k] = 0.1 * (k + 1);
  // This callback reports success with 1, where the scan callback returns 0.
  ASSERT_EQ(thread->OnWinRdsRecordPosition(&record), 1);
  const long before = g_allocations.load();
  for (int i = 0; i < 1000; ++i) {
    // Each button is written every third round with alternating values: button 0 gets 0, 1, 0 at
    // rounds 0, 3 and 6. From round 3 on, every record therefore changes one button, so the
    // measured calls include button changes.
    record.buttons[i % 3] = static_cast<std::uint16_t>(i % 2);
    ASSERT_EQ(thread->OnWinRdsRecordPosition(&record), 1);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
  // The 1000 positions of the loop and the one before the baseline.
  EXPECT_EQ(sink.samples, 1001);
}

}  // namespace
