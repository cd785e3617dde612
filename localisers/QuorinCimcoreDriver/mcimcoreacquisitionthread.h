// MCimcoreAcquisitionThread: the worker that reads arm positions from WinRDS while the driver is
// Idle or Ready. Each position becomes the driver's current sample, feeds the button-gesture
// recogniser with the arm's three buttons, and in a scanning measurement goes to the API's
// cycle consumer. Three ways of working, by the measurement settings and the command set:
//   polling           Triggering off: a position every PollingInterval_ms;
//   recorded trigger  Triggering on, and Scanning off or command set 3: the thread waits in
//                     WinRDS for each triggered position (a press of the probe button, or the
//                     external trigger), the record callback reporting positions meanwhile;
//   scan              Scanning and Triggering on, command set 7: WinRDS calls the scan
//                     callback on its own thread for every position.
// No heap allocation per position: the samples and the request copy are reused.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/core/menginethread.h"
#include "framework/driverfw/devicedriverinterfaces.h"
#include "framework/driverfw/mbuttonsstatehelper.h"
#include "framework/driverfw/mcyclesamplingtool.h"
#include "localisers/QuorinCimcoreDriver/cimcorerecords.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "localisers/QuorinCimcoreDriver/mtriggermonitor.h"

class IWinRdsRecordCallback {
 public:
  virtual std::uint16_t OnWinRdsRecordPosition(Cimcore::WinRds::RecordCallbackRecord* record) = 0;

 protected:
  ~IWinRdsRecordCallback() = default;
};

class IWinRdsScanCallback {
 public:
  // False: the scan is to stop.
  virtual bool OnWinRdsScanPosition(Cimcore::WinRds::ScanRecord* record) = 0;

 protected:
  ~IWinRdsScanCallback() = default;
};

// Status words of the items.
inline constexpr ULONG kStatusValid = 0x00000000;
inline constexpr ULONG kStatusNotMeasured = 0xF00B0000;  // not in this mode
inline constexpr ULONG kStatusSettling = 0xF0212000;     // invalid or settling
inline constexpr ULONG kStatusNoValue = 0xF00FFFFF;

class MCimcoreAcquisitionThread : public MEngineThread,
                                  public IWinRdsRecordCallback,
                                  public IWinRdsScanCallback {
 public:
  static constexpr ULONG kTimestampMask = 0xFFFFFF;
  static constexpr double kTickMicroseconds = 4999.0;
  static constexpr int kTriggerWatchdogMs = 5000;
  static constexpr int kUntriggeredThrottleMs = 50;
  static constexpr ULONG kProbeFileFormatError = 0x25145802;

  // triggerReady: a manual-reset event the thread sets when triggers can come (null: none).
  MCimcoreAcquisitionThread(IThreadErrorHandler* threadErrors, IRecoverableErrorHandler* errors,
                            IButtonStateConsumer<MCycleSamplingTool>* buttons,
                            ICycleSinkSamplingTool* sampleSink, HANDLE triggerReady);
  ~MCimcoreAcquisitionThread() override;

  // Before Start: the settings to work with and the consumer (may be null, not owned).
  // ThreadStillActive while the thread runs.
  void Initialise(const MCimcoreConnectionSettings& connection,
                  const MCimcoreMeasurementSettings& measurement,
                  ICycleConsumerSamplingTool* consumer);

  std::uint16_t OnWinRdsRecordPosition(Cimcore::WinRds::RecordCallbackRecord* record) override;
  bool OnWinRdsScanPosition(Cimcore::WinRds::ScanRecord* record) override;

  // The two functions handed to WinRDS.
  static std::uint16_t OnRecordPositionStatic(Cimcore::WinRds::RecordCallbackRecord* record);
  static std::uint16_t OnScanPositionStatic(Cimcore::WinRds::ScanRecord* record);

 protected:
  void ThreadFunction() override;

 private:
  using Clock = std::chrono::steady_clock;

  void Measure();
  void AcquireData();
  void UpdateTipProbeInfo();
  void StartScan();
  void StopScan();
  void Disable();
  bool IsScanMode() const;
  // Converts a WinRDS position into sample and hands it on (to the consumer when push).
  void ConvertPosition(bool push, std::int32_t status, const double* position,
                       const double* angles, LONG index, MCycleSamplingTool& sample);
  void UpdateButtons(const std::uint16_t* states, const MCycleSamplingTool& sample);
  void SignalTriggerReady();
  static bool Succeeded(std::int32_t result);

  IRecoverableErrorHandler* m_errors;
  IButtonStateConsumer<MCycleSamplingTool>* m_buttons;
  ICycleSinkSamplingTool* m_sampleSink;
  ICycleConsumerSamplingTool* m_consumer = nullptr;
  HANDLE m_triggerReady;
  std::atomic<bool> m_triggerReadyPending{false};

  std::mutex m_lock;  // the pending scan error and the watchdog
  std::unique_ptr<MException> m_pendingScanError;
  Clock::time_point m_lastTrigger;

  std::optional<MCimcoreConnectionSettings> m_connection;
  std::optional<MCimcoreMeasurementSettings> m_measurement;
  std::unique_ptr<Cimcore::WinRds::RecordRequest> m_request;
  Cimcore::WinRds::RecordRequest m_localRequest{};
  Cimcore::WinRds::RecordRequest m_resetRequest{};
  Item1D m_tipRadius;
  MTriggerMonitor m_monitor;
  ULONG m_resetRetries = 0;
};
