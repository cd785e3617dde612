// A stand-in of the driver's server communication: it records the requests in order, fails
// the one the test names, and delivers cycles, buttons and device properties as the server's
// events would. The driver made last while a FakeCommunication::Install is alive gets one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/iocmmcommunication.h"

namespace ocmmtest {

// The requests a communication was given, kept after it went.
class Journal {
 public:
  void Add(const char* request);
  // "Connect", "Disconnect", "Start", "Stop", "Fail", "Abort" in order.
  std::vector<std::string> Entries();

 private:
  std::mutex m_lock;
  std::vector<std::string> m_entries;
};

class FakeCommunication : public IOcmmCommunication {
 public:
  // Installs the factory for the drivers made from now on; the destructor removes it.
  class Install {
   public:
    Install();
    ~Install();
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;
    // The communication of the driver made last (null before one).
    FakeCommunication* Last() const { return m_last; }

   private:
    std::atomic<FakeCommunication*> m_last{nullptr};
  };

  void Connect(const MOcmmStaticSettings& staticSettings,
               const MOcmmConnectionSettings& connectionSettings,
               IDeviceEventConsumer* consumer) override;
  void Disconnect() override;
  void StartMeasurement(const MOcmmMeasurementSettings& settings,
                        ICycleConsumerSamplingTool* triggerConsumer,
                        ICycleSinkSamplingTool* trackingSink) override;
  void StopMeasurement() override;
  void Fail() override;
  void AbortCommands() override;
  double GetMaxScanningFrequency() override { return maxScanningFrequency; }
  int GetTotalNumberOfLEDs() override { return 24; }

  std::vector<std::string> Log() { return journal->Entries(); }
  // The last Connect's command-line words, and the last Start's settings.
  std::vector<MString> Words();
  MOcmmMeasurementSettings Measurement();

  // As the server's events: into the last Start's sinks and the last Connect's consumer.
  void DeliverTrigger(const MCycleSamplingTool& cycle);
  void DeliverTracking(const MCycleSamplingTool& cycle);
  void DeliverButton(BYTE button, ButtonEvent event);
  void DeliverDevice(const MCommonDeviceProperties& properties);

  std::atomic<double> maxScanningFrequency{500.0};
  // The request that raises ("Connect", ...); empty: none.
  std::string failing;
  const std::shared_ptr<Journal> journal = std::make_shared<Journal>();

 private:
  void Record(const char* request);

  std::mutex m_lock;
  std::vector<MString> m_words;
  MOcmmMeasurementSettings m_measurement;
  IDeviceEventConsumer* m_consumer = nullptr;
  ICycleConsumerSamplingTool* m_trigger = nullptr;
  ICycleSinkSamplingTool* m_tracking = nullptr;
};

}  // namespace ocmmtest
