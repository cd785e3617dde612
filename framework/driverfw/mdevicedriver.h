// MDeviceDriver: the abstract base of a localiser driver inside its server. The server's COM
// object owns one concrete driver and forwards every control call to it; each call becomes a
// command run on the command-processor thread while the caller waits. The driver keeps the
// state machine (its state objects, installed by the concrete driver's constructor), reports
// state changes, errors, status messages and button events through the COM object's
// IDeviceDriverEventSender, and shuts its server down when its client has gone.
//
// Threads: commands, transitions, hooks and state entries and exits run on the
// command-processor thread, except the forced transition of Shutdown (true), which runs on the
// destroying thread once that thread has stopped. GetState reads the state without a lock.
#pragma once

#include <atomic>
#include <memory>

#include "framework/core/mthreadsafefifo.h"
#include "framework/driverfw/devicedriverinterfaces.h"
#include "framework/driverfw/mcommand.h"
#include "framework/driverfw/mdevicedriverstate.h"
#include "framework/driverfw/mdevicedriverstatusmessage.h"

class MCommandProcessor;
class MComShutdownThread;

class MDeviceDriver : public IDeviceDriverControl,
                      public IRecoverableErrorHandler,
                      public IThreadErrorHandler,
                      public IDeviceDriverStateMachine {
 public:
  // eventSender and comIdentity: the COM object (not owned); finalErrorHandler: the server's
  // last-resort handler (not owned, may be null). Starts the command-processor and the
  // status-message threads; statusIntervalMs is the status thread's time between empty
  // messages (tests give a short one).
  MDeviceDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                IThreadErrorHandler* finalErrorHandler,
                DWORD statusIntervalMs = MDeviceDriverStatusMessage::kInterval);
  // Shutdown (false), then the threads and the state objects go. A concrete driver calls
  // Shutdown (true) first in its own destructor.
  virtual ~MDeviceDriver();
  MDeviceDriver(const MDeviceDriver&) = delete;
  MDeviceDriver& operator=(const MDeviceDriver&) = delete;

  // IDeviceDriverControl and IDeviceDriverStateMachine.
  DeviceDriverState GetState() override { return m_state.load(std::memory_order_acquire); }
  int SetLocale(const TCHAR* locale) override;
  int Connect(const TCHAR* connectionSettingsXml) override;
  int Disconnect() override;
  int Block() override;
  int Unblock() override;
  int GetProperties(IPropertyStoreRead* store, MString& xml) override;
  int Initialise(const TCHAR* measurementSettingsXml, double expectedTriggerFrequency,
                 MTriggerProperties& triggerProperties, IUnknown* clientConsumer) override;
  int Disable() override;
  int Resume() override;

  // Exit of the current state, the target's AcceptTransition (the transition's hook or
  // "Forbidden"), the new state with a state-change event when it differs, the target's entry
  // (also when it is the current state). An error leaves the state value unchanged.
  void ChangeState(DeviceDriverState state, IStateChangeParameters* parameters) override;

  // Sends the error, then queues the move to Error. "ProcessorStopped" reaches the caller when
  // the processor is stopped.
  void OnBenignAsynchronousError(const MException& error) override;
  // An error that escaped one of the driver's threads: aborts the processor (no command runs
  // any more), hands the error to the final error handler and reports it as
  // OnBenignAsynchronousError does; nothing escapes.
  void OnSpontaneousError(const MException& error) override;
  // A crash of a guarded thread or COM entry point: reports ("MDeviceDriver",
  // "OnUnhandledException", "") as a spontaneous error, then hands the exception information
  // to the final error handler (crash report and dump).
  void OnUnhandledException(EXCEPTION_POINTERS* exception) override;

  // Queues the asynchronous disconnect, which cuts every client off the COM object. Raises
  // "ProcessorStopped" when the processor is stopped.
  void ScheduleShutdown();

  // Ready and Measuring both report Running; another value raises ("MDeviceDriver",
  // "DeviceDriverStateToLocaliserState", "Unexpected").
  static LocaliserState DeviceDriverStateToLocaliserState(DeviceDriverState state);

 protected:
  friend class MDeviceDriverState;

  // The device work of the transitions (on the command-processor thread).
  virtual void ConnectToDevice(IStateChangeParameters* parameters) = 0;
  virtual void DisconnectFromDevice() = 0;
  virtual void InitialiseDevice(IStateChangeParameters* parameters) = 0;
  // DisableDevice, then InitialiseDevice (parameters).
  virtual void ReinitialiseDevice(IStateChangeParameters* parameters);
  virtual void DisableDevice() = 0;

  // Installs the state object of a slot (the concrete driver's constructor fills them).
  void SetStateObject(DeviceDriverState state, std::unique_ptr<MDeviceDriverState> object);
  // The status-message thread stops first (it calls into the driver), then: ScheduleShutdown
  // and the processor's stop (queued commands run, the COM shutdown thread is joined); with
  // forceDisconnected, the current state's exit, the Disconnected state's AcceptTransition
  // (normally the device's disconnection), Disconnected without an event and its entry. Every
  // error is logged and dropped.
  void Shutdown(bool forceDisconnected);

  IDeviceDriverEventSender* GetEventSender() const { return m_eventSender; }
  IThreadErrorHandler* GetFinalErrorHandler() const { return m_finalErrorHandler; }
  // Where a concrete driver queues commands of its own.
  MCommandProcessor& GetCommandProcessor() const { return *m_processor; }
  // The input side of the status messages sent to the client.
  MThreadSafeFifoInput<MString>& GetStatusMessageInput() const;

  // Runs command synchronously and turns its outcome into a status: 0 without error, 2 for
  // the precondition error, 1 for the blocked error, else OnBenignSynchronousError and 4.
  int ExecuteCommand(std::unique_ptr<MCommandSynchronous> command, const MCommandResult& result);

 private:
  // Sends the error and, unless it is the failed-previously error, moves to Error with a
  // synchronous MCommandFail.
  void OnBenignSynchronousError(const MException& error);
  MDeviceDriverState& StateObject(DeviceDriverState state);
  void StopStatusMessages();

  std::unique_ptr<MDeviceDriverState> m_states[kDeviceDriverStateCount];
  IDeviceDriverEventSender* m_eventSender;
  IUnknown* m_comIdentity;
  IThreadErrorHandler* m_finalErrorHandler;
  std::atomic<DeviceDriverState> m_state{DeviceDriverState::Disconnected};
  std::unique_ptr<MCommandProcessor> m_processor;
  std::unique_ptr<MDeviceDriverStatusMessage> m_statusMessage;
  // Made on the processor thread by the asynchronous disconnect; joined by Shutdown.
  std::unique_ptr<MComShutdownThread> m_comShutdownThread;
};
