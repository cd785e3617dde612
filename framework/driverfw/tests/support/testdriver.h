// Test doubles of the driver framework's tests: an event sender that records what it is sent,
// and a concrete driver whose hooks record their calls and can be made to fail or to wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/driverfw/mdevicedriver.h"

namespace drivertest {

constexpr auto kWait = std::chrono::seconds(10);  // bound of every wait of the tests

// Records the events; SendStatusMessage answers `delivered`.
class RecordingSender : public IDeviceDriverEventSender {
 public:
  bool SendButtonEvent(BYTE button, ButtonEvent event) override;
  bool SendError(const MException& error) override;
  bool SendStatusMessage(const MString& message) override;
  bool SendStateChange(LocaliserState state) override;

  void SetDelivered(bool delivered);
  std::vector<LocaliserState> States();
  std::vector<MException> Errors();
  std::vector<std::pair<BYTE, ButtonEvent>> Buttons();
  int StatusMessages();
  // Waits (bounded) until pred holds over the sender; false on time-out.
  bool WaitFor(const std::function<bool()>& pred);
  void Clear();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<LocaliserState> m_states;
  std::vector<MException> m_errors;
  std::vector<std::pair<BYTE, ButtonEvent>> m_buttons;
  int m_statusMessages = 0;
  bool m_delivered = true;
};

// Polls pred until it holds; false when it does not within kWait.
bool Eventually(const std::function<bool()>& pred);

// A gate a hook waits at until the test opens it.
class Gate {
 public:
  void Open();
  // True when it was opened within the tests' bound.
  bool Pass();
  // Waits until a thread waits at the gate.
  bool WaitForArrival();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  bool m_arrived = false;
};

// A driver whose five hooks and every state entry and exit append to Calls() ("Connect <text>",
// "Disconnect", "Initialise <text>", "Reinitialise", "Disable", "enter Idle", "exit Idle", ...).
// A hook fails with (TestDriver, <hook>, Failed) when its name is in failing, and waits at
// gate first when its name is gated. Installs a Measuring state that leaves for Idle
// (DisableDevice) and Disconnected.
class TestDriver : public MDeviceDriver, public IPropertyStoreRead {
 public:
  explicit TestDriver(IDeviceDriverEventSender* sender, IUnknown* identity = nullptr,
                      IThreadErrorHandler* finalHandler = nullptr,
                      DWORD statusIntervalMs = MDeviceDriverStatusMessage::kInterval);
  ~TestDriver() override;

  void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                           IUnknown* clientConsumer) override;
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

  // The newest sample, as GetCurrentPosition reports it.
  MCycleSamplingTool GetCurrentSample();
  void SetCurrentSample(const MCycleSamplingTool& sample);

  std::vector<std::string> Calls();
  void ClearCalls();
  void Record(const std::string& call);

  std::string failing;
  std::string gated;
  Gate gate;
  MTriggerProperties reported{10.0, 55.0, 3};
  std::unique_ptr<ICycleConsumerSamplingTool> consumer;  // taken by InitialiseDevice

  using MDeviceDriver::GetCommandProcessor;
  using MDeviceDriver::Shutdown;

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void ReinitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  void Hook(const std::string& name, const std::string& detail = std::string());

  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  MCycleSamplingTool m_sample;
};

}  // namespace drivertest
