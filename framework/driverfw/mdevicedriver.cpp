/*
 * Turns each public device operation into a command, has the command processor run it on its
 * thread, and translates the outcome into a status code. The caller and the command share an
 * MException as result holder; an empty one means success. ChangeState moves between the
 * registered state objects and reports the change to the event sender. Errors take one of three
 * paths: synchronous ones from ExecuteCommand, asynchronous ones that only queue a command, and
 * spontaneous ones that abort the processor. Shutdown stops the status messages first, then lets
 * the processor finish its queue.
 */
#include "framework/driverfw/mdevicedriver.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mcommandprocessor.h"
#include "framework/driverfw/mcomshutdownthread.h"
#include "framework/driverfw/mdevicedrivercommands.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"
#include "framework/driverfw/mdevicedriverstatusmessage.h"

FLOW_CLASS(MDeviceDriver);

namespace {

// Runs f; an MException is logged to the flow log and dropped.
template <class F>
void Swallow(const MFlowTraceScope& flowScope_, F f) {
  // Only MException is stopped here, other exceptions pass through. flowScope_ comes from
  // FLOW_METHOD, so a method must open its flow scope before it calls Swallow.
  try {
    f();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

}  // namespace

MDeviceDriver::MDeviceDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                             IThreadErrorHandler* finalErrorHandler, DWORD statusIntervalMs)
    : m_eventSender(eventSender),
      m_comIdentity(comIdentity),
      m_finalErrorHandler(finalErrorHandler) {
  FLOW_METHOD(MDeviceDriver, "MDeviceDriver");
  // The driver is the error handler of its own processor thread, so it must outlive that thread;
  // the destructor sees to this.
  m_processor = std::make_unique<MCommandProcessor>(this, nullptr, 0);
  m_statusMessage = std::make_unique<MDeviceDriverStatusMessage>(this, eventSender, this,
                                                                 statusIntervalMs);
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    for (int state = 0; state < kDeviceDriverStateCount; ++state) {
      registry->RegisterStateName(kFlowClass_MDeviceDriver, state,
                                  DeviceDriverStateName(static_cast<DeviceDriverState>(state)));
    }
  }
  // Only the processor is started here; the status message object is created but not started by
  // this constructor.
  m_processor->Start();
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterObjectName(m_processor.get(), _T("Device command processor thread"));
    registry->RegisterObjectName(m_statusMessage.get(), _T("Status message thread"));
  }
  FLOW_CONSTRUCTED();
}

MDeviceDriver::~MDeviceDriver() {
  FLOW_METHOD(MDeviceDriver, "~MDeviceDriver");
  FLOW_DESTROYING();
  // With false, the state objects are not driven to Disconnected during destruction.
  Shutdown(false);
  m_processor.reset();
  m_statusMessage.reset();
  // The state objects go last, because code on the processor thread can reach them through
  // ChangeState.
  for (auto& state : m_states) state.reset();
}

int MDeviceDriver::SetLocale(const TCHAR* locale) {
  FLOW_METHOD(MDeviceDriver, "SetLocale");
  // Shared and not a local object: the command is handed over to the processor, and the result
  // must still be readable here after it is gone.
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandSetLocale>(result, this, locale), result);
}

int MDeviceDriver::Connect(const TCHAR* connectionSettingsXml) {
  FLOW_METHOD(MDeviceDriver, "Connect");
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandConnect>(result, this, connectionSettingsXml),
                        result);
}

int MDeviceDriver::Disconnect() {
  FLOW_METHOD(MDeviceDriver, "Disconnect");
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandDisconnect>(result, this), result);
}

int MDeviceDriver::Block() {
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandBlock>(result, this), result);
}

int MDeviceDriver::Unblock() {
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandUnblock>(result, this), result);
}

int MDeviceDriver::GetProperties(IPropertyStoreRead* store, MString& xml) {
  FLOW_METHOD(MDeviceDriver, "GetProperties");
  auto result = std::make_shared<MException>();
  // The command writes to a shared string and not to xml, so the caller's string changes only on
  // success and is not touched by a command whose caller has stopped waiting.
  auto output = std::make_shared<MString>();
  const int status =
      ExecuteCommand(std::make_unique<MCommandGetProperties>(result, this, store, output), result);
  if (status == DeviceDriverStatus_Success) xml = *output;
  return status;
}

int MDeviceDriver::Initialise(const TCHAR* measurementSettingsXml, double expectedTriggerFrequency,
                              MTriggerProperties& triggerProperties, IUnknown* clientConsumer) {
  FLOW_METHOD(MDeviceDriver, "Initialise");
  auto result = std::make_shared<MException>();
  auto properties = std::make_shared<MTriggerProperties>();
  const int status = ExecuteCommand(
      std::make_unique<MCommandInitialise>(result, this, measurementSettingsXml,
                                           expectedTriggerFrequency, properties, clientConsumer),
      result);
  // As in GetProperties, the caller's object is left alone unless the command succeeded.
  if (status == DeviceDriverStatus_Success) triggerProperties = *properties;
  return status;
}

int MDeviceDriver::Disable() {
  FLOW_METHOD(MDeviceDriver, "Disable");
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandDisable>(result, this), result);
}

int MDeviceDriver::Resume() {
  FLOW_METHOD(MDeviceDriver, "Resume");
  auto result = std::make_shared<MException>();
  return ExecuteCommand(std::make_unique<MCommandResume>(result, this), result);
}

// Must run on a caller's thread, since it waits for the processor thread, a second time when an
// error has to be handled.
int MDeviceDriver::ExecuteCommand(std::unique_ptr<MCommandSynchronous> command,
                                  const MCommandResult& result) {
  FLOW_METHOD(MDeviceDriver, "ExecuteCommand");
  try {
    m_processor->ExecuteSynchronously(std::move(command));
  } catch (const MException& error) {
    // The processor itself refused or broke off the command, so the result holder says nothing.
    // Handling the error uses the same processor and may raise again, which Swallow drops.
    Swallow(flowScope_, [&] { OnBenignSynchronousError(error); });
    return DeviceDriverStatus_Failed;
  }
  if (result->GetCount() == 0) return DeviceDriverStatus_Success;
  // Precondition and blocked results go back to the caller as a status only: no error event is
  // sent and no MCommandFail is run.
  if (MDeviceDriverStatusHelper::IsPrecondition(*result)) return DeviceDriverStatus_Precondition;
  if (MDeviceDriverStatusHelper::IsBlocked(*result)) return DeviceDriverStatus_Blocked;
  Swallow(flowScope_, [&] { OnBenignSynchronousError(*result); });
  return DeviceDriverStatus_Failed;
}

void MDeviceDriver::OnBenignSynchronousError(const MException& error) {
  FLOW_METHOD(MDeviceDriver, "OnBenignSynchronousError");
  if (m_eventSender) m_eventSender->SendError(error);
  // The error has been sent by now, but an error recognised here does not run MCommandFail again.
  if (MDeviceDriverStatusHelper::IsFailedPreviously(error)) return;
  m_processor->ExecuteSynchronously(std::make_unique<MCommandFail>(this));
}

void MDeviceDriver::ChangeState(DeviceDriverState state, IStateChangeParameters* parameters) {
  FLOW_METHOD(MDeviceDriver, "ChangeState");
  // Both objects are looked up before anything is called, so a missing target raises while the
  // current state has not yet been left.
  MDeviceDriverState& current = StateObject(GetState());
  MDeviceDriverState& target = StateObject(state);
  current.OnStateExit();
  // When the target refuses by raising, m_state keeps its old value, although OnStateExit of the
  // current state has already run.
  target.AcceptTransition(current, parameters);
  // A change to the same state still runs exit, accept and entry, but stores nothing and sends no
  // event.
  if (state != GetState()) {
    m_state.store(state, std::memory_order_release);
    FLOW_STATE_CHANGE(static_cast<int>(state));
    // Sent for each change of the inner state, even when the outer one stays equal: Ready to
    // Measuring reports LocaliserState_Running again.
    if (m_eventSender) m_eventSender->SendStateChange(DeviceDriverStateToLocaliserState(state));
  }
  // Runs after the store, so GetState already gives the new state inside OnStateEntry.
  target.OnStateEntry();
}

void MDeviceDriver::OnBenignAsynchronousError(const MException& error) {
  FLOW_METHOD(MDeviceDriver, "OnBenignAsynchronousError");
  if (m_eventSender) m_eventSender->SendError(error);
  // Queued and not waited for, so this may be called on the processor thread, where
  // ExecuteSynchronously would wait for itself.
  m_processor->ExecuteAsynchronously(std::make_unique<MCommandAsynchronousFail>(this));
}

void MDeviceDriver::OnSpontaneousError(const MException& error) {
  FLOW_METHOD(MDeviceDriver, "OnSpontaneousError");
  // The abort comes first, so that commands still in the queue are deleted and not run after the
  // error.
  Swallow(flowScope_, [&] { m_processor->Abort(); });
  if (m_finalErrorHandler) m_finalErrorHandler->OnSpontaneousError(error);
  Swallow(flowScope_, [&] { OnBenignAsynchronousError(error); });
}

void MDeviceDriver::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FLOW_METHOD(MDeviceDriver, "OnUnhandledException");
  try {
    OnSpontaneousError(MException(MError(_T("MDeviceDriver"), _T("OnUnhandledException"), _T(""))));
  } catch (...) {
    FLOW_DISMISSED();
  }
  if (m_finalErrorHandler) m_finalErrorHandler->OnUnhandledException(exception);
}

void MDeviceDriver::ScheduleShutdown() {
  FLOW_METHOD(MDeviceDriver, "ScheduleShutdown");
  // Returns at once; the disconnect runs after the commands already queued. Shutdown releases
  // m_comShutdownThread later.
  m_processor->ExecuteAsynchronously(
      std::make_unique<MCommandAsynchronousDisconnect>(this, m_comIdentity, m_comShutdownThread));
}

void MDeviceDriver::Shutdown(bool forceDisconnected) {
  FLOW_METHOD(MDeviceDriver, "Shutdown");
  StopStatusMessages();
  Swallow(flowScope_, [&] { ScheduleShutdown(); });
  // Stop flushes the queue before it aborts, so the disconnect queued above still runs.
  Swallow(flowScope_, [&] { m_processor->Stop(); });
  // Released only after Stop, when the queued command that was given this member has had its turn.
  m_comShutdownThread.reset();
  if (!forceDisconnected) return;
  // The steps of ChangeState are done by hand on the calling thread, since the processor takes no
  // more commands. Each is swallowed separately, so a failing one does not prevent the store of
  // Disconnected, and no state change event is sent.
  Swallow(flowScope_, [&] { StateObject(GetState()).OnStateExit(); });
  Swallow(flowScope_, [&] {
    StateObject(DeviceDriverState::Disconnected).AcceptTransition(StateObject(GetState()), nullptr);
  });
  m_state.store(DeviceDriverState::Disconnected, std::memory_order_release);
  Swallow(flowScope_, [&] { StateObject(DeviceDriverState::Disconnected).OnStateEntry(); });
}

void MDeviceDriver::StopStatusMessages() {
  FLOW_METHOD(MDeviceDriver, "StopStatusMessages");
  if (m_statusMessage) Swallow(flowScope_, [&] { m_statusMessage->Stop(); });
}

MThreadSafeFifoInput<MString>& MDeviceDriver::GetStatusMessageInput() const {
  return m_statusMessage->GetInput();
}

void MDeviceDriver::ReinitialiseDevice(IStateChangeParameters* parameters) {
  // The order matters: when DisableDevice raises, InitialiseDevice is not tried.
  DisableDevice();
  InitialiseDevice(parameters);
}

void MDeviceDriver::SetStateObject(DeviceDriverState state,
                                   std::unique_ptr<MDeviceDriverState> object) {
  // Replaces and destroys an earlier object for this state, so references from StateObject to it
  // end here. The index is not checked; state must be a real enumerator.
  m_states[static_cast<int>(state)] = std::move(object);
}

MDeviceDriverState& MDeviceDriver::StateObject(DeviceDriverState state) {
  FLOW_METHOD(MDeviceDriver, "StateObject");
  const int index = static_cast<int>(state);
  // The range is tested before the array is read. A state for which SetStateObject was not called
  // fails in the same way as an index outside the range.
  if (index < 0 || index >= kDeviceDriverStateCount || !m_states[index]) {
    MError error(_T("MDeviceDriver"), _T("ChangeState"), _T("NoStateObject"));
    error.AddParameter(_T("state"), static_cast<LONG>(index));
    ThrowException(MException(error));
  }
  return *m_states[index];
}

LocaliserState MDeviceDriver::DeviceDriverStateToLocaliserState(DeviceDriverState state) {
  FLOW_STATIC_METHOD(MDeviceDriver, "DeviceDriverStateToLocaliserState");
  switch (state) {
    case DeviceDriverState::Disconnected:
      return LocaliserState_Disconnected;
    case DeviceDriverState::Idle:
      return LocaliserState_Idle;
    case DeviceDriverState::Busy:
      return LocaliserState_Busy;
    // Clients see no difference between Ready and Measuring.
    case DeviceDriverState::Ready:
    case DeviceDriverState::Measuring:
      return LocaliserState_Running;
    case DeviceDriverState::Interrupted:
      return LocaliserState_Interrupted;
    case DeviceDriverState::Error:
      return LocaliserState_Error;
  }
  // Reached only by a value outside the enumerators listed above, as the switch has no default.
  FLOW_THROW_ERROR("Unexpected");
}
