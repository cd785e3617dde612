// Hands arbitrary bytes to the acquisition thread as the records WinRDS gives it: the scan
// callback's records of a scanning measurement (command set 7, 50 Hz expected), or the record
// callback's records while a recording waits. The first byte chooses which. Triggered scan
// positions reach the consumer numbered in increasing order (of the wrapping counter); every
// sample's poses are the record's or marked as not measured.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"
#include "platform/sync/event.h"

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
  bool SetButtonState(BYTE button, bool, const MCycleSamplingTool&) override {
    if (button > 2) std::abort();
    return true;
  }
};

// A pose is the record's (valid, or settling) or not measured in this mode, without values.
void CheckPose(const Item6D& pose) {
  if (pose.status == kStatusValid || pose.status == kStatusSettling) return;
  if (pose.status != kStatusNotMeasured || !std::isnan(pose.position[0]) ||
      !std::isnan(pose.axisZ[2])) {
    std::abort();
  }
}

struct Sink : ICycleSinkSamplingTool {
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override {
    CheckPose(sample.toolPose);
    CheckPose(sample.mountPose);
  }
};

struct Consumer : ICycleConsumerSamplingTool {
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  void OnCycleSamplingTool(const MCycleSamplingTool& sample) override {
    // Later by less than half the counter's range, which wraps.
    const std::uint32_t later =
        static_cast<std::uint32_t>(sample.index) - static_cast<std::uint32_t>(last);
    if (pushed && (later == 0 || later >= 0x80000000u)) std::abort();
    pushed = true;
    last = sample.index;
    CheckPose(sample.mountPose);
  }
  bool pushed = false;
  LONG last = 0;
};

template <class Record>
bool Take(const std::uint8_t*& data, std::size_t& size, Record& record) {
  if (size == 0) return false;
  const std::size_t n = size < sizeof record ? size : sizeof record;
  record = Record{};
  std::memcpy(&record, data, n);
  data += n;
  size -= n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Handlers handlers;
  static Buttons buttons;
  static Sink sink;
  static HANDLE triggerReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  MCimcoreAcquisitionThread thread(&handlers, &handlers, &buttons, &sink, triggerReady);
  const bool scan = data[0] & 1;
  ++data;
  --size;
  MCimcoreConnectionSettings connection;
  connection.WinRdsCommandSet = 7;
  MCimcoreMeasurementSettings measurement(scan, scan);
  measurement.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(50.0);
  Consumer consumer;
  thread.Initialise(connection, measurement, &consumer);
  if (scan) {
    WinRds::ScanRecord record;
    while (Take(data, size, record)) {
      record.user = nullptr;
      if (!thread.OnWinRdsScanPosition(&record)) break;
    }
  } else {
    WinRds::RecordCallbackRecord record;
    while (Take(data, size, record)) thread.OnWinRdsRecordPosition(&record);
  }
  return 0;
}
