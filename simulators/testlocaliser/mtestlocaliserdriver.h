// MTestLocaliserDriver: the concrete driver of the test localiser. Its device is a script: the
// hooks do what the test set, and the cycles, button events and errors the test scripts are
// delivered in order by its acquisition thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/menginethread.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/driverfw/mdevicedriver.h"
#include "simulators/testlocaliser/testlocaliser.h"

class MTestLocaliserDriver;

// The thread that delivers the scripted actions, one at a time in order.
class MTestLocaliserAcquisition : public MEngineThread {
 public:
  using Action = std::function<void()>;

  explicit MTestLocaliserAcquisition(MTestLocaliserDriver* driver);
  ~MTestLocaliserAcquisition() override;

  void Post(Action action) { m_actions.Push(std::move(action)); }

 protected:
  void ThreadFunction() override;

 private:
  void RunOne();

  MTestLocaliserDriver* m_driver;
  MThreadSafeFifo<Action> m_actions;
};

class MTestLocaliserDriver : public MDeviceDriver, public IPropertyStoreRead {
 public:
  MTestLocaliserDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                       IThreadErrorHandler* finalErrorHandler);
  ~MTestLocaliserDriver() override;

  int SetLocale(const TCHAR* locale) override;
  void CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                           IUnknown* clientConsumer) override;
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;
  MCycleSamplingTool GetCurrentSample();

  // The script (ITestLocaliserControl).
  void SetBehaviour(TestLocaliserHook hook, TestLocaliserBehaviour behaviour, ULONG milliseconds);
  void ReleaseBlocked();
  bool WaitUntilBlocked(ULONG milliseconds);
  void SetTriggerProperties(const MTriggerProperties& properties);
  // False when no consumer is held.
  bool SignalStartAdding();
  bool AddCycles(const std::vector<LocaliserCycle>& cycles);
  bool SignalFinishAdding();
  void SetCurrentPosition(const Item6D& toolPose, const Item1D& toolTipRadius,
                          const Item6D& mountPose, const Item1D* items);
  void FireButtonEvent(BYTE button, ButtonEvent event);
  void PostStatusMessage(const MString& text);
  void RaiseError(const MString& errorName, bool spontaneous);
  int MoveTo(DeviceDriverState state);
  void LoseConnection();
  bool WaitUntilDelivered(ULONG milliseconds);
  MString GetLog();

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  struct Behaviour {
    TestLocaliserBehaviour kind = TestLocaliserBehaviour_Succeed;
    ULONG milliseconds = 0;
  };

  // Logs the call and does what the script says for hook (raises for Fail).
  void RunHook(TestLocaliserHook hook, const MString& logLine);
  // Posts f(consumer) for the held consumer; false when there is none.
  bool PostToConsumer(std::function<void(ICycleConsumerSamplingTool&)> f);
  void Deliver(const std::function<void()>& action);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  Behaviour m_behaviours[4];
  int m_blocked = 0;
  int m_releases = 0;      // counts ReleaseBlocked: a blocked hook waits for the next one
  bool m_closing = false;  // set by the destructor: nothing blocks any more
  MTriggerProperties m_triggerProperties{1.0, 100.0, 0};
  std::shared_ptr<ICycleConsumerSamplingTool> m_consumer;
  MCycleSamplingTool m_sample;
  MString m_connectionSettings;
  bool m_connected = false;
  bool m_lost = false;
  std::vector<MString> m_log;
  MCommonDriverProperties m_driverProperties;
  std::unique_ptr<MTestLocaliserAcquisition> m_acquisition;
};
