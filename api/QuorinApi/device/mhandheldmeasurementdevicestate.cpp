/*
 * Carries out the device's state changes, driving the localiser and the scanner as a change
 * requires. Dispatch passes through two objects: the state being entered has its Enter called with
 * the state being left, and calls back the TransitionTo_ method that bears its own name. The work
 * therefore sits in the class of the old state, and a method that class does not override refuses
 * the change. The states share the device's connections, settings and run data through the base
 * class. A transition that throws leaves the device in its old state, so a following change to
 * Error starts from there too.
 */
#include "api/QuorinApi/device/mhandheldmeasurementdevicestate.h"

#include "api/QuorinApi/device/deviceflow.h"

FLOW_CLASS(MHandheldMeasurementDeviceState);
FLOW_CLASS(MHandheldMeasurementDeviceStateDisconnected);
FLOW_CLASS(MHandheldMeasurementDeviceStateIdle);
FLOW_CLASS(MHandheldMeasurementDeviceStateBusy);
FLOW_CLASS(MHandheldMeasurementDeviceStateReady);
FLOW_CLASS(MHandheldMeasurementDeviceStateInterrupted);
FLOW_CLASS(MHandheldMeasurementDeviceStateMeasuring);
FLOW_CLASS(MHandheldMeasurementDeviceStateError);

// GetName() is virtual, so currentState names the state being left although the scope carries the
// base class. Going from Disconnected to Measuring, for example, calls TransitionTo_Measuring on
// the Disconnected object, finds no override and reports currentState "Disconnected".
void MHandheldMeasurementDeviceState::Forbidden(const MFlowTraceScope& scope) const {
  RaiseError(scope, __LINE__, _T("TransitionForbidden"), MException(),
             {{_T("currentState"), GetName()}});
}

// The six defaults from here on refuse, so a transition exists only where a class overrides it:
// Disconnected leads to Idle; Idle to Ready or Busy; Busy to Idle; Ready to Measuring, Interrupted
// or Idle; Interrupted to Ready; Measuring to Ready or Idle; Error to Idle. Disconnected can also
// be entered from the six other states, and Error from all seven, itself included.
void MHandheldMeasurementDeviceState::TransitionTo_Measuring(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Measuring");
  Forbidden(flowScope_);
}

void MHandheldMeasurementDeviceState::TransitionTo_Interrupted(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Interrupted");
  Forbidden(flowScope_);
}

void MHandheldMeasurementDeviceState::TransitionTo_Ready(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Ready");
  Forbidden(flowScope_);
}

void MHandheldMeasurementDeviceState::TransitionTo_Busy(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Busy");
  Forbidden(flowScope_);
}

void MHandheldMeasurementDeviceState::TransitionTo_Idle(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Idle");
  Forbidden(flowScope_);
}

void MHandheldMeasurementDeviceState::TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) {
  FLOW_METHOD(MHandheldMeasurementDeviceState, "TransitionTo_Disconnected");
  Forbidden(flowScope_);
}

// Shared by the ways into Ready from Idle and from Measuring. It passes no trigger data consumer
// and an expected trigger frequency of 0.0; TransitionTo_Measuring later initialises the localiser
// again with the real ones.
void MHandheldMeasurementDeviceState::InitialiseLocaliserForReady() {
  MHandheldTriggerProperties& properties = GetHandheldTriggerProperties();
  GetLocaliserConnection().Initialise(GetLocaliserReadySettings(), nullptr, 0.0,
                                      properties.minimumTriggerFrequency,
                                      properties.maximumTriggerFrequency,
                                      properties.maximumReconstructedPositions);
}

// Failures while shutting down the scanner and the localiser are dropped, so a driver that no
// longer answers cannot hold up the disconnection. Errors from EndMeasurementRun and
// ResetDriverConnections do reach the caller, and the device then keeps its old state. The
// triggering flag is true only when coming from Measuring.
void MHandheldMeasurementDeviceState::LeaveRunForDisconnected(const MFlowTraceScope& scope,
                                                              bool triggering) {
  if (IsScanning()) {
    // The three steps form one block: the first that fails skips the rest, and the method goes on
    // with the localiser.
    RunDropped(scope, __LINE__, [&] {
      if (triggering) GetScannerConnection().StopTriggering();
      GetScannerConnection().StopAcquisition();
      GetScannerConnection().PowerOff();
    });
  }
  RunDropped(scope, __LINE__, [&] { GetLocaliserConnection().Disable(); });
  EndMeasurementRun();
  ResetDriverConnections();
}

// The change to Error must not fail, so each step that can throw runs with its error dropped. The
// connections are not reset here: the recovery in the Error state keeps or replaces them.
void MHandheldMeasurementDeviceState::LeaveRunForError(const MFlowTraceScope& scope,
                                                       bool triggering) {
  if (IsScanning()) {
    // Powering off is kept out of this block, so that a failing StopTriggering or StopAcquisition
    // cannot skip it.
    RunDropped(scope, __LINE__, [&] {
      if (triggering) GetScannerConnection().StopTriggering();
      GetScannerConnection().StopAcquisition();
    });
    // The laser does not stay on while the device waits in Error.
    RunDropped(scope, __LINE__, [&] { GetScannerConnection().PowerOff(); });
  }
  RunDropped(scope, __LINE__, [&] { GetLocaliserConnection().Disable(); });
  RunDropped(scope, __LINE__, [&] { EndMeasurementRun(); });
}

namespace {

#define QUORIN_DEVICE_STATE_NAME(name)                \
  const TCHAR* GetName() const override { return _T(name); }

class MHandheldMeasurementDeviceStateDisconnected : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Disconnected")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Disconnected(*this);
  }

  void TransitionTo_Idle(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateDisconnected, "TransitionTo_Idle");
    // Must precede the Connect calls, which are made on the connections it provides. An error from
    // the localiser's Connect is passed on, because Idle requires a connected localiser.
    OpenDriverConnections();
    GetLocaliserConnection().Connect(GetLocaliserConnectionSettings());
    // A scanner that does not connect leaves the device Idle; a scanning run connects it again.
    RunDropped(flowScope_, __LINE__,
               [&] { GetScannerConnection().Connect(GetScannerConnectionSettings()); });
  }
  // No run exists in Disconnected, so there is nothing to wind down. A change to Error after a
  // failed TransitionTo_Idle lands here, as the state is then still Disconnected.
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {}
};

class MHandheldMeasurementDeviceStateIdle : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Idle")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Idle(*this);
  }

  void TransitionTo_Ready(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateIdle, "TransitionTo_Ready");
    BeginMeasurementRun();
    MScannerControlConnection& scanner = GetScannerConnection();
    if (IsScanning()) {
      // Idle does not guarantee a connected scanner: its connection may have failed earlier, or
      // the recovery from Error may have disconnected it. In a scanning run a failure here is not
      // dropped and stops the transition.
      scanner.Connect(GetScannerConnectionSettings());
      scanner.PowerOn();
      scanner.StartAcquisition(GetScannerMeasurementSettings());
    }
    InitialiseLocaliserForReady();
    MHandheldTriggerProperties& properties = GetHandheldTriggerProperties();
    // The test is on the connection, not on IsScanning(), so the frequency of a connected scanner
    // is recorded for a run without scanning too.
    if (scanner.IsDriverConnectionOk()) {
      properties.scannerFrequency = scanner.GetMeasurementFrequency();
      // With a scanner frequency of 200 and a maximum of 60 the ratio's integer part is 3, so the
      // factor is 4. An exact multiple also gets the extra 1: 120 against 60 gives 3. A scanner no
      // faster than the maximum gives 1.
      properties.subSamplingFactor = MHandheldMeasurementDevice::CalculateSubSamplingFactor(
          properties.scannerFrequency, properties.maximumTriggerFrequency);
    } else {
      properties.scannerFrequency = 0.0;
    }
  }
  void TransitionTo_Busy(MHandheldMeasurementDeviceState&) override {}
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateIdle, "TransitionTo_Disconnected");
    ResetDriverConnections();
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateIdle, "TransitionTo_Error");
    // A TransitionTo_Ready that throws after BeginMeasurementRun leaves the device in Idle, so a
    // run may have to be ended even here.
    RunDropped(flowScope_, __LINE__, [&] { EndMeasurementRun(); });
  }
};

class MHandheldMeasurementDeviceStateBusy : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Busy")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Busy(*this);
  }

  // Idle and Busy differ only in the recorded state; moving between them sends nothing to the
  // drivers.
  void TransitionTo_Idle(MHandheldMeasurementDeviceState&) override {}
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateBusy, "TransitionTo_Disconnected");
    ResetDriverConnections();
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateBusy, "TransitionTo_Error");
    RunDropped(flowScope_, __LINE__, [&] { EndMeasurementRun(); });
  }
};

class MHandheldMeasurementDeviceStateReady : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Ready")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Ready(*this);
  }

  // The localiser gets its measurement settings and the data consumer before the scanner starts
  // triggering, so that it is prepared when the first trigger arrives.
  void TransitionTo_Measuring(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateReady, "TransitionTo_Measuring");
    MHandheldTriggerProperties& properties = GetHandheldTriggerProperties();
    ULONG factor = 1;
    double expectedTriggerFrequency = 0.0;
    if (IsScanning()) {
      factor = properties.subSamplingFactor;
      // A scanner frequency of 200 with factor 4 gives 50 expected triggers, below the maximum of
      // 60. Without scanning the factor stays 1 and the expected frequency 0.0.
      expectedTriggerFrequency = properties.scannerFrequency / factor;
    }
    GetLocaliserConnection().Initialise(
        GetLocaliserMeasurementSettings(), GetTriggerDataConnection(), expectedTriggerFrequency,
        properties.minimumTriggerFrequency, properties.maximumTriggerFrequency,
        properties.maximumReconstructedPositions);
    if (IsScanning()) GetScannerConnection().StartTriggering(factor);
  }
  // An interruption sends no driver command: in a scanning run the scanner stays powered and
  // acquiring, which is why the way back from Interrupted to Ready is empty as well.
  void TransitionTo_Interrupted(MHandheldMeasurementDeviceState&) override {}
  // Errors are not dropped here, unlike on the ways to Disconnected and Error. If a step throws,
  // the device is still Ready, and a change to Error then repeats the shutdown through
  // LeaveRunForError.
  void TransitionTo_Idle(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateReady, "TransitionTo_Idle");
    if (IsScanning()) {
      GetScannerConnection().StopAcquisition();
      GetScannerConnection().PowerOff();
    }
    GetLocaliserConnection().Disable();
    EndMeasurementRun();
  }
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateReady, "TransitionTo_Disconnected");
    LeaveRunForDisconnected(flowScope_, false);
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateReady, "TransitionTo_Error");
    LeaveRunForError(flowScope_, false);
  }
};

class MHandheldMeasurementDeviceStateInterrupted : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Interrupted")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Interrupted(*this);
  }

  void TransitionTo_Ready(MHandheldMeasurementDeviceState&) override {}
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateInterrupted, "TransitionTo_Disconnected");
    // False because Interrupted can be entered only from Ready, where triggering has not been
    // started.
    LeaveRunForDisconnected(flowScope_, false);
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateInterrupted, "TransitionTo_Error");
    LeaveRunForError(flowScope_, false);
  }
};

class MHandheldMeasurementDeviceStateMeasuring : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Measuring")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Measuring(*this);
  }

  void TransitionTo_Ready(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateMeasuring, "TransitionTo_Ready");
    // Triggers stop before the localiser loses its measurement settings and consumer. Acquisition
    // and power stay on, so the next measurement needs only the localiser's initialisation and
    // StartTriggering.
    if (IsScanning()) GetScannerConnection().StopTriggering();
    InitialiseLocaliserForReady();
  }
  // Undoes the scanner's start in reverse order: triggering, acquisition, power. As in Ready, an
  // error stops the sequence and is passed on.
  void TransitionTo_Idle(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateMeasuring, "TransitionTo_Idle");
    if (IsScanning()) {
      GetScannerConnection().StopTriggering();
      GetScannerConnection().StopAcquisition();
      GetScannerConnection().PowerOff();
    }
    GetLocaliserConnection().Disable();
    EndMeasurementRun();
  }
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateMeasuring, "TransitionTo_Disconnected");
    LeaveRunForDisconnected(flowScope_, true);
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateMeasuring, "TransitionTo_Error");
    LeaveRunForError(flowScope_, true);
  }
};

class MHandheldMeasurementDeviceStateError : public MHandheldMeasurementDeviceState {
 public:
  using MHandheldMeasurementDeviceState::MHandheldMeasurementDeviceState;
  QUORIN_DEVICE_STATE_NAME("Error")
  void Enter(MHandheldMeasurementDeviceState& previous) override {
    previous.TransitionTo_Error(*this);
  }

  // The recovery: working connections are kept, broken ones replaced, the localiser brought
  // back to Idle from where its driver last reported itself, and the scanner disconnected (a
  // scanning run connects it again).
  void TransitionTo_Idle(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateError, "TransitionTo_Idle");
    // Repeated here because an error from ending the run is dropped on the way into Error, so the
    // run may not have been fully ended.
    EndMeasurementRun();
    OpenDriverConnections();
    // Fetch this reference only after OpenDriverConnections, which may replace a broken connection
    // and would leave an earlier reference dangling.
    MLocaliserControlConnection& localiser = GetLocaliserConnection();
    switch (localiser.GetLocaliserState()) {
      case LocaliserState_Disconnected:
        localiser.Connect(GetLocaliserConnectionSettings());
        break;
      case LocaliserState_Busy:
        // This case and the Interrupted one have no break and rely on RaiseError throwing; if it
        // returned, a busy localiser would run on into Disable(). The device stays in Error and
        // the recovery can be tried again later.
        RaiseError(flowScope_, __LINE__, _T("LocaliserBusy"));
      case LocaliserState_Running:
        localiser.Disable();
        break;
      case LocaliserState_Interrupted:
        RaiseError(flowScope_, __LINE__, _T("LocaliserInterrupted"));
      case LocaliserState_Error:
        localiser.Resume();
        break;
      default:
        break;
    }
    GetScannerConnection().Disconnect();
  }
  void TransitionTo_Disconnected(MHandheldMeasurementDeviceState&) override {
    FLOW_METHOD(MHandheldMeasurementDeviceStateError, "TransitionTo_Disconnected");
    EndMeasurementRun();
    // Disconnecting is a way out of Error, so a failed reset does not block it: the error is
    // dismissed and the connections are closed instead. From the other states a failed reset is
    // passed on.
    try {
      ResetDriverConnections();
    } catch (const MException&) {
      DismissError(flowScope_, __LINE__);
      CloseDriverConnections();
    }
  }
  void TransitionTo_Error(MHandheldMeasurementDeviceState&) override {}
};

#undef QUORIN_DEVICE_STATE_NAME

}  // namespace

std::unique_ptr<MHandheldMeasurementDeviceState> MHandheldMeasurementDeviceState::Create(
    MHandheldMeasurementDevice& device, DeviceState state) {
  switch (state) {
    case DeviceStateDisconnected:
      return std::make_unique<MHandheldMeasurementDeviceStateDisconnected>(device);
    case DeviceStateIdle:
      return std::make_unique<MHandheldMeasurementDeviceStateIdle>(device);
    case DeviceStateBusy:
      return std::make_unique<MHandheldMeasurementDeviceStateBusy>(device);
    case DeviceStateReady:
      return std::make_unique<MHandheldMeasurementDeviceStateReady>(device);
    case DeviceStateInterrupted:
      return std::make_unique<MHandheldMeasurementDeviceStateInterrupted>(device);
    case DeviceStateMeasuring:
      return std::make_unique<MHandheldMeasurementDeviceStateMeasuring>(device);
    case DeviceStateError:
      break;
  }
  // Error shares this return with values outside the enumeration, so the caller gets a state
  // object whatever it passes.
  return std::make_unique<MHandheldMeasurementDeviceStateError>(device);
}
