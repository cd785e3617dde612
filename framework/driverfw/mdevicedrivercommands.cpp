/*
 * Runs the driver's control calls as commands that choose, from the current state, between a state
 * change, a small job of their own, nothing at all and an error. Except in the two fail commands
 * and the asynchronous disconnect, Execute first switches on the state; returning normally counts
 * as success, and a refusal leaves as an exception raised through Status. Device work is reached
 * indirectly: ChangeState picks it from the old and new state objects. State is read and changed
 * on the command-processor thread, so it cannot move between a switch and the ChangeState that
 * follows.
 */
#include "framework/driverfw/mdevicedrivercommands.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mcomshutdownthread.h"
#include "framework/driverfw/mdevicedriverstatushelper.h"

FLOW_CLASS(MCommandSetLocale);
FLOW_CLASS(MCommandConnect);
FLOW_CLASS(MCommandDisconnect);
FLOW_CLASS(MCommandBlock);
FLOW_CLASS(MCommandUnblock);
FLOW_CLASS(MCommandGetProperties);
FLOW_CLASS(MCommandInitialise);
FLOW_CLASS(MCommandDisable);
FLOW_CLASS(MCommandResume);
FLOW_CLASS(MCommandFail);
FLOW_CLASS(MCommandAsynchronousFail);
FLOW_CLASS(MCommandAsynchronousDisconnect);

using State = DeviceDriverState;
using Status = MDeviceDriverStatusHelper;

namespace {

// Runs the body of an Execute, adding the command's class and "Execute" to an error passing
// through.
template <class Body>
void Guarded(const MFlowTraceScope& flowScope_, Body body) {
  // Only MException is caught here; an exception of another type passes through without the
  // command's name added.
  try {
    body();
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "");
  }
}

}  // namespace

MCommandSetLocale::MCommandSetLocale(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                                     const TCHAR* locale)
    : MCommandSynchronous(std::move(result)),
      m_stateMachine(stateMachine),
      m_locale(locale ? locale : _T("")) {}

void MCommandSetLocale::Execute() {
  FLOW_METHOD(MCommandSetLocale, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Disconnected:
        LoadSatelliteResources(m_locale);
        break;
      case State::Error:
        // No break follows a raise because it leaves by exception; if it returned, control would
        // run on into the next case. The other switches rely on this too.
        Status::RaiseFailedPreviously();
      default:
        Status::RaisePrecondition();
    }
  });
}

MCommandConnect::MCommandConnect(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                                 const TCHAR* connectionSettings)
    : MCommandSynchronous(std::move(result)),
      m_stateMachine(stateMachine),
      m_parameters(std::make_unique<MDeviceDriverConnectionParameters>(
          MString(connectionSettings ? connectionSettings : _T("")))) {}

void MCommandConnect::Execute() {
  FLOW_METHOD(MCommandConnect, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Disconnected:
        // The command owns the parameters and lends them for the length of the call. They travel
        // through the Idle object's AcceptTransition to the Disconnected object's
        // TransitionToIdle, which passes them to ConnectToDevice.
        m_stateMachine->ChangeState(State::Idle, m_parameters.get());
        break;
      case State::Error:
        Status::RaiseFailedPreviously();
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandDisconnect::Execute() {
  FLOW_METHOD(MCommandDisconnect, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      // Disconnecting twice succeeds without a second state change, so a caller need not track
      // whether it is connected.
      case State::Disconnected:
        break;
      case State::Idle:
      case State::Error:
        m_stateMachine->ChangeState(State::Disconnected, nullptr);
        break;
      case State::Busy:
        Status::RaiseBlocked();
      // Ready, Interrupted and Measuring end here: a running measurement is not stopped
      // implicitly, so Disable has to come before Disconnect.
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandBlock::Execute() {
  FLOW_METHOD(MCommandBlock, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Idle:
        m_stateMachine->ChangeState(State::Busy, nullptr);
        break;
      // Blocks do not nest. A second Block is refused rather than counted, so a single Unblock
      // always ends the blocking.
      case State::Busy:
        Status::RaiseBlocked();
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandUnblock::Execute() {
  FLOW_METHOD(MCommandUnblock, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      // Nothing is blocked in these states, so a surplus Unblock succeeds. In Error it leaves the
      // error standing; Resume or Disconnect clears it.
      case State::Disconnected:
      case State::Idle:
      case State::Error:
        break;
      case State::Busy:
        m_stateMachine->ChangeState(State::Idle, nullptr);
        break;
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandGetProperties::Execute() {
  FLOW_METHOD(MCommandGetProperties, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Disconnected:
        Status::RaisePrecondition();
      case State::Error:
        Status::RaiseFailedPreviously();
      default: {
        // The driver properties are dereferenced below, so the store has to supply them; the
        // device properties are handed on as a plain pointer.
        std::unique_ptr<MCommonDriverProperties> driver = m_store->GetDriverProperties();
        std::unique_ptr<MCommonDeviceProperties> device = m_store->GetDeviceProperties();
        // The text is built in a local and assigned last, so an error while writing leaves the
        // shared output as it was.
        MString document;
        MPropertiesHelper(*driver, device.get()).WriteXML(document);
        *m_output = document;
      }
    }
  });
}

MCommandInitialise::MCommandInitialise(MCommandResult result,
                                       IDeviceDriverStateMachine* stateMachine,
                                       const TCHAR* measurementSettings,
                                       double expectedTriggerFrequency,
                                       std::shared_ptr<MTriggerProperties> triggerProperties,
                                       IUnknown* clientConsumer)
    : MCommandSynchronous(std::move(result)),
      m_stateMachine(stateMachine),
      m_measurementSettings(measurementSettings ? measurementSettings : _T("")),
      m_expectedTriggerFrequency(expectedTriggerFrequency),
      m_triggerProperties(std::move(triggerProperties)),
      m_clientConsumer(clientConsumer) {}

void MCommandInitialise::Execute() {
  FLOW_METHOD(MCommandInitialise, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Idle:
      case State::Ready: {
        std::unique_ptr<ICycleConsumerSamplingTool> consumer;
        // The consumer is built before the state change, so an error here leaves the state objects
        // untouched, with no exit run.
        m_stateMachine->CreateCycleConsumer(consumer, m_clientConsumer);
        // The parameters live on the stack and die with this block. The driver must detach the
        // consumer during the transition to keep it; otherwise it is destroyed here.
        MDeviceDriverMeasurementParameters parameters(
            m_measurementSettings, m_expectedTriggerFrequency, std::move(consumer));
        // The trigger properties are copied only once this returns; if it throws, the issuer's
        // record keeps its earlier values.
        m_stateMachine->ChangeState(State::Ready, &parameters);
        *m_triggerProperties = parameters.GetTriggerProperties();
        break;
      }
      case State::Busy:
        Status::RaiseBlocked();
      case State::Error:
        Status::RaiseFailedPreviously();
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandDisable::Execute() {
  FLOW_METHOD(MCommandDisable, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Idle:
        break;
      case State::Ready:
      case State::Measuring:
        m_stateMachine->ChangeState(State::Idle, nullptr);
        break;
      case State::Busy:
      // Interrupted is refused like Busy, so a caller has to wait until the driver has left that
      // state before disabling.
      case State::Interrupted:
        Status::RaiseBlocked();
      case State::Error:
        Status::RaiseFailedPreviously();
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandResume::Execute() {
  FLOW_METHOD(MCommandResume, "Execute");
  Guarded(flowScope_, [&] {
    switch (m_stateMachine->GetState()) {
      case State::Idle:
        break;
      case State::Error:
        // Resume has no connection settings to give, so ConnectToDevice is called with null
        // parameters and the driver must cope with that.
        m_stateMachine->ChangeState(State::Idle, nullptr);
        break;
      default:
        Status::RaisePrecondition();
    }
  });
}

void MCommandFail::Execute() {
  FLOW_METHOD(MCommandFail, "Execute");
  // The state is deliberately not checked, because a failure may be recorded from any state, Error
  // included.
  Guarded(flowScope_, [&] { m_stateMachine->ChangeState(State::Error, nullptr); });
}

void MCommandAsynchronousFail::Execute() {
  FLOW_METHOD(MCommandAsynchronousFail, "Execute");
  Guarded(flowScope_, [&] { m_stateMachine->ChangeState(State::Error, nullptr); });
}

void MCommandAsynchronousDisconnect::Execute() {
  FLOW_METHOD(MCommandAsynchronousDisconnect, "Execute");
  Guarded(flowScope_, [&] {
    // An earlier thread is joined before a new one is made, so two never run side by side.
    m_slot.reset();
    auto thread = std::make_unique<MComShutdownThread>(m_comIdentity);
    // The thread starts while still held locally: if Start throws, it is destroyed here and the
    // slot stays empty. The slot is a reference into the driver, which must therefore outlive the
    // command.
    thread->Start();
    m_slot = std::move(thread);
  });
}
