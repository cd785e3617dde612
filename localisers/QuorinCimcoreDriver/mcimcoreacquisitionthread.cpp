/*
 * Runs the worker thread that obtains arm positions from WinRDS, either by asking for them one by
 * one or by letting the scan callback deliver them. Initialise stores the settings and builds the
 * request, ThreadFunction then opens a COM apartment and runs Measure, and Disable drops the
 * settings again, so Initialise must come before another start. Both ways meet in ConvertPosition,
 * which fills a reused sample and hands it to the sink and, for triggered scans, to the consumer.
 * Settling count, last failure and scan index live in process-wide state, while m_lock guards the
 * scan error and the watchdog time that callback and thread share.
 */
#include "localisers/QuorinCimcoreDriver/mcimcoreacquisitionthread.h"

#include <cmath>
#include <limits>

#include "framework/core/merror.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/time/last_error.h"

FLOW_CLASS(MCimcoreAcquisitionThread);

namespace WinRds = Cimcore::WinRds;

namespace {

constexpr TCHAR kClass[] = _T("MCimcoreAcquisitionThread");
// NaN marks a value that was not measured. It compares unequal to itself, so test it with
// std::isnan and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Used for coordinates and angles alike: a magnitude below this counts as zero, and zero is read
// as "no measurement".
constexpr double kOrigin = 1e-6;
// This many good positions in a row after a failure still carry kStatusSettling; the fourth is the
// first with a valid pose.
constexpr int kSettlingPositions = 3;

// What the acquisition threads of the process share (one runs at a time): the record
// callback's target, the settling count and WinRDS's last failing result, the scan's index
// base and offset, the stopwatch of untriggered positions, and one sample per source.
struct Shared {
  // Atomic because ThreadFunction sets and clears it while the record callback may read it. Null
  // makes that callback return 0.
  std::atomic<IWinRdsRecordCallback*> recordTarget{nullptr};
  ULONG settling = 0;
  // Good positions do not clear it. ConvertPosition compares it only while settling, to tell which
  // item caused the failure.
  std::int32_t lastError = 0;
  LONG scanBase = 0;
  LONG scanOffset = 0;
  std::chrono::steady_clock::time_point lastUntriggered{};
  MCycleSamplingTool recordSample;
  MCycleSamplingTool scanSample;
  MCycleSamplingTool acquireSample;
};

Shared& TheShared() {
  static Shared* shared = new Shared();  // WinRDS may call back until the process ends
  return *shared;
}

void SetPose(Item6D& pose, double value, ULONG status) {
  for (int i = 0; i < 3; ++i) {
    pose.axisX[i] = value;
    pose.axisY[i] = value;
    pose.axisZ[i] = value;
    pose.position[i] = value;
  }
  pose.status = status;
}

// The scan counter's sums and differences: 32 bits that wrap, as the library's counter does.
LONG Wrapped(std::int64_t value) { return static_cast<LONG>(static_cast<std::uint32_t>(value)); }

MString Hex8(ULONG value) {
  MString text;
  text.Format(_T("%08X"), value);
  return text;
}

// Logs, builds the error and throws, so callers need no return after it. withCode adds
// GetLastError as eight hex digits. If fetching the text throws, errorMessage is added empty and
// the original failure is still the one reported.
[[noreturn]] void RaiseWinRdsFailure(const MFlowTraceScope& scope, const TCHAR* error,
                                     bool withCode) {
  FlowLogError(RootError, error, __LINE__, scope);
  MError raised(kClass, scope.GetMethodName(), error);
  if (withCode) raised.AddParameter(_T("errorCode"), Hex8(GetLastError()));
  MString message;
  try {
    message = WinRds::GetErrorMessageText();
  } catch (const MException&) {  // no text: the error stands without
  }
  raised.AddParameter(_T("errorMessage"), message);
  ThrowException(MException(raised));
}

// Create it only after CoInitializeEx has succeeded: its destructor makes the one matching
// CoUninitialize call, also when an exception leaves the thread function.
class ApartmentScope {
 public:
  ~ApartmentScope() { CoUninitialize(); }
};

}  // namespace

MCimcoreAcquisitionThread::MCimcoreAcquisitionThread(
    IThreadErrorHandler* threadErrors, IRecoverableErrorHandler* errors,
    IButtonStateConsumer<MCycleSamplingTool>* buttons, ICycleSinkSamplingTool* sampleSink,
    HANDLE triggerReady)
    : MEngineThread(threadErrors),
      m_errors(errors),
      m_buttons(buttons),
      m_sampleSink(sampleSink),
      m_triggerReady(triggerReady),
      m_tipRadius{kNaN, kStatusNotMeasured},
      m_monitor(kTimestampMask, kTickMicroseconds) {
  FLOW_METHOD(MCimcoreAcquisitionThread, "MCimcoreAcquisitionThread");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Acquisition thread"));
  }
  FLOW_CONSTRUCTED();
}

MCimcoreAcquisitionThread::~MCimcoreAcquisitionThread() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "~MCimcoreAcquisitionThread");
  FLOW_DESTROYING();
  // Done in the destructor body, while the members that the thread function uses still exist.
  ForceStop();
}

void MCimcoreAcquisitionThread::Initialise(const MCimcoreConnectionSettings& connection,
                                           const MCimcoreMeasurementSettings& measurement,
                                           ICycleConsumerSamplingTool* consumer) {
  FLOW_METHOD(MCimcoreAcquisitionThread, "Initialise");
  // The running thread reads these settings without a lock, so they may change only while it is
  // inactive.
  if (IsActive()) FLOW_THROW_ERROR("ThreadStillActive");
  m_connection = connection;
  m_measurement = measurement;
  m_consumer = consumer;
  // A fresh request starts zeroed, so flags and mode of an earlier measurement do not carry over.
  m_request = std::make_unique<WinRds::RecordRequest>();
  m_request->field72 = -1;
  m_request->field76 = -1;
  // Without triggering, or with tactile points, nothing has to be armed first and the event is set
  // at once. A triggered scan resets it instead, and it is set later, by the record callback or
  // after StartScan.
  if (!measurement.Triggering) {
    m_buttons->EnableAllEvents(true);
    SignalTriggerReady();
  } else if (!measurement.Scanning) {
    m_request->flags |= WinRds::kRecordTactileTrigger;
    m_buttons->EnableAllEvents(true);
    m_buttons->EnableEvent(0, ButtonEvent_Down, false);  // button 0 takes the tactile points
    SignalTriggerReady();
  } else {
    m_buttons->EnableAllEvents(true);
    m_monitor.Initialise(measurement.TriggerSettingsFromScanner.GetExpectedTriggerFrequency());
    // Command set 3 carries the trigger in the request: its polarity in the flags and the speed in
    // mode, 2 for fast and 3 otherwise. Command set 7 needs none of this because StartScan passes
    // the polarity. Other sets are refused.
    if (connection.WinRdsCommandSet == 3) {
      m_request->flags |= WinRds::kRecordScanningTrigger;
      m_request->flags |= measurement.TriggerActiveState ? WinRds::kRecordTriggerActiveHigh
                                                         : WinRds::kRecordTriggerActiveLow;
      m_request->mode = connection.UseFastMode ? 2 : 3;
    } else if (connection.WinRdsCommandSet != 7) {
      FLOW_THROW_ERROR("UnknownCommandSet");
    }
    // A triggered scan cannot do without the event, while the other modes accept a null handle.
    if (!m_triggerReady) FLOW_THROW_ERROR("NoTriggerReadyEvent");
    ResetEvent(m_triggerReady);
    // While this is true, AcquireData makes no reset attempts, and the record callback or Measure
    // still has to signal readiness.
    m_triggerReadyPending = true;
  }
  m_request->callback = &MCimcoreAcquisitionThread::OnRecordPositionStatic;
  m_resetRetries = 0;
}

void MCimcoreAcquisitionThread::SignalTriggerReady() {
  m_triggerReadyPending = false;
  if (m_triggerReady) SetEvent(m_triggerReady);
}

// Reads both optionals unchecked, so it may be called only between Initialise and Disable.
bool MCimcoreAcquisitionThread::IsScanMode() const {
  return m_measurement->Scanning && m_measurement->Triggering &&
         m_connection->WinRdsCommandSet >= 7;
}

// A negative result still counts as success when its low 16 bits are set, because it then comes
// with a position to report. So 0x80000103 succeeds, while 0x80000000 fails.
bool MCimcoreAcquisitionThread::Succeeded(std::int32_t result) {
  return result >= 0 || (static_cast<std::uint32_t>(result) & 0xFFFF) != 0;
}

void MCimcoreAcquisitionThread::ThreadFunction() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Acquisition thread"));
  }
  // Also hit when the thread is started a second time without Initialise, since Disable clears the
  // settings at the end of a run.
  if (!m_measurement) FLOW_THROW_ERROR("NotInitialised");
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) ThrowComError(hr, nullptr, kClass, _T("ThreadFunction"), _T("CoInitialize"));
  ApartmentScope apartment;
  SetPriorityPercentage(m_measurement->AcquisitionThreadPriority);
  Shared& shared = TheShared();
  // Set before SignalThreadStarted and before the first request, so the record callback finds its
  // target from the start.
  shared.recordTarget.store(this);
  SignalThreadStarted();
  // The empty sample replaces the last position so that no stale one stays current. The target is
  // cleared before Disable, so record callbacks during the reset request return 0 and do not reach
  // this object.
  const auto finish = [&] {
    m_sampleSink->OnCycleSamplingTool(MCycleSamplingTool());
    shared.recordTarget.store(nullptr);
    try {
      Disable();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  };
  try {
    Measure();
  } catch (const MException& error) {
    // A measurement failure is handed over as an asynchronous error and the thread then ends
    // normally. Exceptions of other types are cleaned up after and passed on to the base class.
    try {
      m_errors->OnBenignAsynchronousError(error);
    } catch (const MException&) {  // the processor has stopped: the error was sent
      FLOW_DISMISSED();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Steps 2 to 6 of the thread: set up, measure until stopped, end.
void MCimcoreAcquisitionThread::Measure() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "ThreadFunction");
  const MCimcoreMeasurementSettings& settings = *m_measurement;
  if (settings.Scanning) {
    // With command sets below 7 the thread waits inside WinRDS for triggers, so the library's
    // timeout has to suit the expected frequency before the first wait.
    if (settings.Triggering && m_connection->WinRdsCommandSet < 7) {
      const double frequency = settings.TriggerSettingsFromScanner.GetExpectedTriggerFrequency();
      if (WinRds::SetCommunicationTimeout(frequency) == 0) {
        RaiseWinRdsFailure(flowScope_, _T("RdsSetCommunicationTimeout"), false);
      }
    }
    m_tipRadius = Item1D{kNaN, kStatusNotMeasured};
  } else {
    UpdateTipProbeInfo();
  }
  // Comes before the scan or the first request, so the consumer hears of the start before it gets
  // a position.
  if (m_consumer) m_consumer->OnMeasurementStart();
  if (IsScanMode()) {
    {
      // Starts the watchdog afresh. Without it, the time left from an earlier run could end the
      // scan in the first pass of the loop.
      std::lock_guard lock(m_lock);
      m_pendingScanError.reset();
      m_lastTrigger = Clock::now();
    }
    StartScan();
    // Signalled only once WinRDS has accepted the scan, so that triggers are not invited before
    // something listens.
    if (m_triggerReadyPending) SignalTriggerReady();
    bool ended = false;
    do {
      WaitForEvents(200);
      std::lock_guard lock(m_lock);
      // Untriggered positions do not renew m_lastTrigger, so 5000 ms without a trigger end the
      // scan even while the arm is moving. The error is tested under the lock, and the lock is
      // released again before the next wait.
      ended = m_pendingScanError ||
              Clock::now() - m_lastTrigger > std::chrono::milliseconds(kTriggerWatchdogMs);
    } while (!IsStopRequested() && !ended);
    // Called without m_lock, because the scan callback takes that lock and could otherwise block
    // while WinRDS is stopping.
    StopScan();
    if (ended) {
      std::unique_ptr<MException> pending;
      {
        std::lock_guard lock(m_lock);
        // Taken out under the lock, since the callback writes the same pointer. An empty pointer
        // here means that the watchdog ended the loop.
        pending = std::move(m_pendingScanError);
      }
      if (pending) FLOW_THROW_CASCADED_ERROR(*pending, "WinRdsScanCallback");
      FLOW_THROW_ERROR("TriggerTimeout");
    }
  } else {
    do {
      if (!WaitForEvents(settings.PollingInterval_ms)) AcquireData();
    } while (!IsStopRequested());
  }
  // Reached when the loop ended by a stop request; an error leaves by exception before this.
  if (m_consumer) m_consumer->OnMeasurementEnd();
}

void MCimcoreAcquisitionThread::AcquireData() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "AcquireData");
  const MCimcoreMeasurementSettings& settings = *m_measurement;
  const Item1D tipBefore = m_tipRadius;
  // WinRDS writes the position into the request it is given, so it gets a copy and m_request stays
  // a clean template.
  m_localRequest = *m_request;
  std::int32_t result = WinRds::WaitAndRecordOnProbeFunctionEx(&m_localRequest);
  if (Succeeded(result)) {
    if (!settings.Scanning) {
      UpdateTipProbeInfo();
      // A radius going from 1.5 to 3.0, or one not known before, replaces the result with
      // 0x80000000. ConvertPosition treats that as a failure and restarts the settling count, so
      // positions taken around a probe change are not marked valid.
      if (std::isnan(tipBefore.value) || std::isnan(m_tipRadius.value) ||
          tipBefore.value != m_tipRadius.value) {
        result = static_cast<std::int32_t>(0x80000000u);  // the probe changed: settle again
      }
    }
    // The limit therefore counts failures in a row, not failures of the whole measurement.
    m_resetRetries = 0;
  } else if (static_cast<std::uint32_t>(result) == WinRds::kRecordAborted) {
    m_resetRetries = 0;
    return;
  } else {
    FLOW_TIMING_POINT(result, 0);
    if (IsStopRequested()) return;
    // Applies to a triggered scan that has already reported itself ready. With a ResetRetryLimit
    // of 2, two failures in a row are each answered by a reset request and a return to the loop,
    // and the third raises the error. A failing reset raises at once.
    if (settings.Scanning && settings.Triggering && !m_triggerReadyPending &&
        m_resetRetries < settings.ResetRetryLimit) {
      ++m_resetRetries;
      WinRds::RecordRequest reset = m_resetRequest;
      if (Succeeded(WinRds::WaitAndRecordOnProbeFunctionEx(&reset))) return;
      RaiseWinRdsFailure(flowScope_, _T("RdsWaitAndRecordOnProbeFunctionEx_Reset"), true);
    }
    if (GetLastError() == kProbeFileFormatError) {
      RaiseWinRdsFailure(flowScope_, _T("WinRdsProbeFileFormat"), true);
    }
    RaiseWinRdsFailure(flowScope_, _T("RdsWaitAndRecordOnProbeFunctionEx"), true);
  }
  // Only triggered scans number their positions. This path serves command set 3, as command set 7
  // gets its index in the scan callback.
  const LONG index = settings.Scanning && settings.Triggering
                         ? m_monitor.GetCycleNumber(m_localRequest.timestamp)
                         : 0;
  MCycleSamplingTool& sample = TheShared().acquireSample;
  // Triggering alone does not bring the sample to the consumer, as ConvertPosition also asks for
  // Scanning. Tactile points reach it through the button event instead.
  ConvertPosition(settings.Triggering, result, m_localRequest.position.values,
                  m_localRequest.angles, index, sample);
  const double* p = m_localRequest.position.values;
  const bool atOrigin = std::abs(p[0]) < kOrigin && std::abs(p[1]) < kOrigin &&
                        std::abs(p[2]) < kOrigin;
  // A record at the origin without a code carries no measurement, so its button states are ignored
  // and the last ones stand. The buttons come after the conversion because the recogniser is given
  // the finished sample.
  if ((static_cast<std::uint32_t>(result) & 0xFFFF) != 0 || !atOrigin) {
    UpdateButtons(m_localRequest.buttons, sample);
  }
}

// Reports failures as asynchronous errors and does not throw them, so measuring goes on with the
// radius known before, or NaN if there was none.
void MCimcoreAcquisitionThread::UpdateTipProbeInfo() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "UpdateTipProbeInfo");
  try {
    if (WinRds::ValidateCurrentProbe() == 0) {
      RaiseWinRdsFailure(flowScope_, _T("RdsValidateCurrentProbe"), false);
    }
    WinRds::ProbeRecord probe{};
    if (WinRds::GetProbeData(&probe) == 0) {
      RaiseWinRdsFailure(flowScope_, _T("RdsGetProbeData"), false);
    }
    // The library gives a diameter: 6.0 becomes a radius of 3.0.
    m_tipRadius = Item1D{probe.probeDiameter / 2, kStatusValid};
  } catch (const MException& error) {
    try {
      m_errors->OnBenignAsynchronousError(error);
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  }
}

void MCimcoreAcquisitionThread::StartScan() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "StartScan");
  const int mode = m_measurement->TriggerActiveState ? WinRds::kScanStartActiveHigh
                                                     : WinRds::kScanStartActiveLow;
  // The pointer is converted to IWinRdsScanCallback* before it becomes user data, because
  // OnScanPositionStatic casts it back to that type. With several base classes, a plain this could
  // hold a different address.
  if (WinRds::Scan(mode, &MCimcoreAcquisitionThread::OnScanPositionStatic,
                   static_cast<IWinRdsScanCallback*>(this)) == 0) {
    RaiseWinRdsFailure(flowScope_, _T("RdsScan"), false);
  }
}

void MCimcoreAcquisitionThread::StopScan() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "StopScan");
  if (WinRds::Scan(WinRds::kScanStop, &MCimcoreAcquisitionThread::OnScanPositionStatic,
                   static_cast<IWinRdsScanCallback*>(this)) == 0) {
    RaiseWinRdsFailure(flowScope_, _T("RdsScan"), false);
  }
}

void MCimcoreAcquisitionThread::Disable() {
  FLOW_METHOD(MCimcoreAcquisitionThread, "Disable");
  // In the recorded trigger modes a final reset request is sent to WinRDS. Its result is only
  // traced, as the thread is ending anyway.
  if (m_measurement && m_measurement->Triggering &&
      (!m_measurement->Scanning || m_connection->WinRdsCommandSet < 7)) {
    WinRds::RecordRequest reset = m_resetRequest;
    const std::int32_t result = WinRds::WaitAndRecordOnProbeFunctionEx(&reset);
    FLOW_TIMING_POINT(result, 0);
  }
  // From here IsScanMode, AcquireData and the callbacks' conversions have no settings to read, so
  // this must be the last step of a run.
  m_measurement.reset();
  m_request.reset();
}

void MCimcoreAcquisitionThread::ConvertPosition(bool push, std::int32_t status,
                                                const double* position, const double* angles,
                                                LONG index, MCycleSamplingTool& sample) {
  Shared& shared = TheShared();
  const bool scanning = m_measurement->Scanning;
  // A scan measures the mount pose and the other modes the tool pose. The one not measured is
  // overwritten with NaN, because the sample is reused and could hold old values.
  Item6D& measured = scanning ? sample.mountPose : sample.toolPose;
  SetPose(scanning ? sample.toolPose : sample.mountPose, kNaN, kStatusNotMeasured);
  sample.toolTipRadius = m_tipRadius;
  const bool failed = (static_cast<std::uint32_t>(status) & 0x80000000u) != 0;
  const bool atOrigin = std::abs(position[0]) < kOrigin && std::abs(position[1]) < kOrigin &&
                        std::abs(position[2]) < kOrigin;
  // A failure restarts settling and is remembered. A position at the origin is marked invalid too,
  // but leaves the count alone.
  if (failed || atOrigin) {
    SetPose(measured, kNaN, kStatusSettling);
    if (failed) {
      shared.lastError = status;
      shared.settling = 0;
    }
  } else {
    // The twelve values are position, x, y and z axis, three each. Negating both y and z turns the
    // frame by 180 degrees about x, which keeps it right-handed; changing one sign alone would
    // mirror it.
    for (int i = 0; i < 3; ++i) {
      measured.position[i] = position[i];
      measured.axisX[i] = position[3 + i];
      measured.axisY[i] = -position[6 + i];
      measured.axisZ[i] = -position[9 + i];
    }
    // Tested before the increment: counts 0, 1 and 2 give kStatusSettling, and count 3 gives a
    // valid pose.
    measured.status = shared.settling < kSettlingPositions ? kStatusSettling : kStatusValid;
    if (shared.settling < kSettlingPositions) ++shared.settling;
  }
  const bool settling = shared.settling < kSettlingPositions;
  for (int j = 0; j < MCycleSamplingTool::kItemCount; ++j) {
    Item1D& item = sample.items[j];
    if (settling) {
      // Builds the failure code for item j, which holds j + 1 in bits 8 to 11: item 0 matches
      // 0x80000103 and item 2 matches 0x80000303. Only the item named by the last failure shows
      // kStatusSettling, the others kStatusNoValue.
      const auto failing = static_cast<std::int32_t>(0x80000003u | ((j + 1u) << 8));
      item = Item1D{kNaN, shared.lastError == failing ? kStatusSettling : kStatusNoValue};
    } else if (std::abs(angles[j]) < kOrigin) {
      item = Item1D{kNaN, kStatusNoValue};
    } else {
      item = Item1D{angles[j], kStatusValid};
    }
  }
  sample.index = index;
  m_sampleSink->OnCycleSamplingTool(sample);
  if (push && m_consumer && scanning) m_consumer->OnCycleSamplingTool(sample);
}

// Maps the arm's buttons to logical ones. With Button1Function 2, a press of the first sets
// logical button 2. Functions of 3 or more are ignored, and two buttons with the same function act
// as one. All three states are sent on each call, so releases are seen as well.
void MCimcoreAcquisitionThread::UpdateButtons(const std::uint16_t* states,
                                              const MCycleSamplingTool& sample) {
  bool pressed[3] = {false, false, false};
  const BYTE functions[3] = {m_connection->Button1Function, m_connection->Button2Function,
                             m_connection->Button3Function};
  for (int k = 0; k < 3; ++k) {
    if (states[k] != 0 && functions[k] < 3) pressed[functions[k]] = true;
  }
  for (BYTE b = 0; b < 3; ++b) m_buttons->SetButtonState(b, pressed[b], sample);
}

std::uint16_t MCimcoreAcquisitionThread::OnWinRdsRecordPosition(
    WinRds::RecordCallbackRecord* record) {
  // This call announces that the wait is armed and is not converted as a position. It is the
  // moment when command set 3 is ready for triggers.
  if (record->flags & 1) {
    if (m_triggerReadyPending) SignalTriggerReady();
    return 1;
  }
  record->field192 = -1;
  record->field196 = -1;
  MCycleSamplingTool& sample = TheShared().recordSample;
  // Positions between triggers go to the sink with index 0 and are not pushed to the consumer.
  ConvertPosition(false, record->status, record->position.values, record->angles, 0, sample);
  UpdateButtons(record->buttons, sample);
  // Returning 0 ends the wait, which lets a stop request through even if no trigger comes.
  return IsStopRequested() ? 0 : 1;
}

bool MCimcoreAcquisitionThread::OnWinRdsScanPosition(WinRds::ScanRecord* record) {
  Shared& shared = TheShared();
  MCycleSamplingTool& sample = shared.scanSample;
  {
    std::lock_guard lock(m_lock);
    // After the first error further positions are refused, so it stays the one that Measure
    // raises.
    if (m_pendingScanError) return false;
    if (record->status == 1) {
      m_pendingScanError = std::make_unique<MException>(
          MError(kClass, _T("OnWinRdsScanPosition"), _T("WinRdsScanError")));
      return false;
    }
  }
  const auto now = Clock::now();
  if (record->kind == 0 && record->status == 0) {
    // Untriggered positions are converted at most once in about 50 ms. The buttons are still
    // updated for each of them, with the last converted sample.
    if (now - shared.lastUntriggered > std::chrono::milliseconds(kUntriggeredThrottleMs)) {
      ConvertPosition(false, 0, record->position.values, record->angles, 0, sample);
      shared.lastUntriggered = now;
    }
    UpdateButtons(record->buttons, sample);
    return true;
  }
  LONG n = 0;
  {
    // The lock covers the watchdog time and the error pointer, and is released before
    // ConvertPosition calls out to sink and consumer.
    std::lock_guard lock(m_lock);
    m_lastTrigger = now;
    try {
      n = m_monitor.GetCycleNumber(record->timestamp);
    } catch (const MException& error) {
      m_pendingScanError = std::make_unique<MException>(error);
      return false;
    }
  }
  const std::int64_t counter = record->counter;
  // The index follows the trigger number even when the counter misses one. If trigger 1 has
  // counter 500, the base is 499 and the index 500. If trigger 4 then comes with counter 502, the
  // sum 499 + 4 = 503 differs, so the offset becomes 1 and the index 503.
  if (n == 1) {
    shared.scanBase = Wrapped(counter - 1);
    shared.scanOffset = 0;
  } else if (Wrapped(counter + shared.scanOffset) != Wrapped(std::int64_t{shared.scanBase} + n)) {
    shared.scanOffset = Wrapped(std::int64_t{shared.scanBase} + n - counter);
  }
  std::int32_t status = record->status;
  const auto bits = static_cast<std::uint32_t>(status);
  // The scan reports a failing item without the top bit. Status 0x203 becomes 0x80000203, the form
  // that ConvertPosition recognises as a failure of item 1.
  if ((bits & ~0xF00u) == 3 && (bits & 0xF00u) != 0) {
    status |= static_cast<std::int32_t>(0x80000000u);
  }
  ConvertPosition(true, status, record->position.values, record->angles,
                  Wrapped(counter + shared.scanOffset), sample);
  // Triggered positions also restart the 50 ms, so untriggered ones are converted only in gaps
  // between triggers.
  shared.lastUntriggered = now;
  return true;
}

std::uint16_t MCimcoreAcquisitionThread::OnRecordPositionStatic(
    WinRds::RecordCallbackRecord* record) {
  // The target is found through the shared pointer, so a call that arrives after the thread has
  // finished returns 0.
  IWinRdsRecordCallback* target = TheShared().recordTarget.load();
  if (!target || !record) return 0;
  try {
    return target->OnWinRdsRecordPosition(record);
  } catch (const MException&) {
    return 0;  // the error cannot reach WinRDS: the wait ends
  }
}

std::uint16_t MCimcoreAcquisitionThread::OnScanPositionStatic(WinRds::ScanRecord* record) {
  if (!record || !record->user) return 1;
  auto* target = static_cast<IWinRdsScanCallback*>(record->user);
  try {
    // The meaning is turned round for WinRDS: here 0 continues the scan and 1 stops it.
    return target->OnWinRdsScanPosition(record) ? 0 : 1;
  } catch (const MException& error) {
    // An error of the consumer or the recogniser ends the scan as a scan error does.
    auto* thread = static_cast<MCimcoreAcquisitionThread*>(target);
    // Locks held by OnWinRdsScanPosition were released as the exception left it, so locking again
    // cannot block on itself. An error already stored is kept.
    std::lock_guard lock(thread->m_lock);
    if (!thread->m_pendingScanError) {
      thread->m_pendingScanError = std::make_unique<MException>(error);
    }
    return 1;
  }
}
