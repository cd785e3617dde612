/*
 * Selects the device work of a state change from the pair of old and new state. The target's
 * AcceptTransition calls back the TransitionTo method of the previous state that matches the
 * target's kind, and that hook does the work. The base versions refuse, so a pair is allowed only
 * where the previous state's class overrides the hook; an empty override means allowed with no
 * device work. Hooks run before the driver stores the new state, so an error thrown by one leaves
 * the old value in place.
 */
#include "framework/driverfw/mdevicedriverstate.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mdevicedriver.h"

FLOW_CLASS(MDeviceDriverState);

namespace {

constexpr TCHAR kDisconnected[] = _T("Disconnected");
constexpr TCHAR kIdle[] = _T("Idle");
constexpr TCHAR kBusy[] = _T("Busy");
constexpr TCHAR kReady[] = _T("Ready");
constexpr TCHAR kInterrupted[] = _T("Interrupted");

}  // namespace

const TCHAR* DeviceDriverStateName(DeviceDriverState state) {
  // The names must stand in the order of the enumeration's values, which index them: 3 gives
  // "Ready", while -1 gives the empty text.
  static const TCHAR* const kNames[kDeviceDriverStateCount] = {
      _T("Disconnected"), _T("Idle"),      _T("Busy"), _T("Ready"),
      _T("Interrupted"),  _T("Measuring"), _T("Error")};
  const int index = static_cast<int>(state);
  return index >= 0 && index < kDeviceDriverStateCount ? kNames[index] : _T("");
}

void MDeviceDriverState::TransitionToInterrupted(MDeviceDriverState&, IStateChangeParameters*) {
  RaiseForbidden(kInterrupted);
}

void MDeviceDriverState::TransitionToRunning(MDeviceDriverState&, IStateChangeParameters*) {
  // The hook is shared by every target that is a Running object, so a refusal names "Ready"
  // whichever of them was asked for.
  RaiseForbidden(kReady);
}

void MDeviceDriverState::TransitionToBusy(MDeviceDriverState&, IStateChangeParameters*) {
  RaiseForbidden(kBusy);
}

void MDeviceDriverState::TransitionToIdle(MDeviceDriverState&, IStateChangeParameters*) {
  RaiseForbidden(kIdle);
}

void MDeviceDriverState::TransitionToDisconnected(MDeviceDriverState&, IStateChangeParameters*) {
  RaiseForbidden(kDisconnected);
}

// The driver itself is the handler. Converting it to the interface needs its full class, hence the
// include of mdevicedriver.h.
IRecoverableErrorHandler* MDeviceDriverState::GetRecoverableErrorHandler() const {
  return m_driver;
}

IThreadErrorHandler* MDeviceDriverState::GetThreadErrorHandler() const { return m_driver; }

// The driver's device methods are protected and befriend only this base class. Friendship is not
// inherited, so the concrete states have to go through these forwarders.
void MDeviceDriverState::ConnectToDevice(IStateChangeParameters* parameters) {
  m_driver->ConnectToDevice(parameters);
}

void MDeviceDriverState::DisconnectFromDevice() { m_driver->DisconnectFromDevice(); }

void MDeviceDriverState::InitialiseDevice(IStateChangeParameters* parameters) {
  m_driver->InitialiseDevice(parameters);
}

void MDeviceDriverState::ReinitialiseDevice(IStateChangeParameters* parameters) {
  m_driver->ReinitialiseDevice(parameters);
}

void MDeviceDriverState::DisableDevice() { m_driver->DisableDevice(); }

void MDeviceDriverState::RaiseForbidden(const TCHAR* to) const {
  FLOW_METHOD(MDeviceDriverState, "TransitionTo");
  FlowLogError(RootError, _T("Forbidden"), __LINE__, flowScope_);
  MError error(_T("MDeviceDriverState"), _T("TransitionTo"), _T("Forbidden"));
  // The driver still holds the old state while a hook runs, so it supplies the source: a refused
  // change from Error to Busy reports from "Error" and to "Busy". Without a driver the source is
  // empty.
  error.AddParameter(_T("from"),
                     MString(m_driver ? DeviceDriverStateName(m_driver->GetState()) : _T("")));
  error.AddParameter(_T("to"), MString(to));
  ThrowException(MException(error));
}

void MDeviceDriverStateDisconnected::AcceptTransition(MDeviceDriverState& previous,
                                                      IStateChangeParameters* parameters) {
  previous.TransitionToDisconnected(*this, parameters);
}

void MDeviceDriverStateDisconnected::TransitionToIdle(MDeviceDriverState&,
                                                      IStateChangeParameters* parameters) {
  ConnectToDevice(parameters);
}

// Allowed so that the forced shutdown of a driver that is already disconnected passes without a
// "Forbidden" error.
void MDeviceDriverStateDisconnected::TransitionToDisconnected(MDeviceDriverState&,
                                                              IStateChangeParameters*) {}

void MDeviceDriverStateIdle::AcceptTransition(MDeviceDriverState& previous,
                                              IStateChangeParameters* parameters) {
  previous.TransitionToIdle(*this, parameters);
}

void MDeviceDriverStateIdle::TransitionToRunning(MDeviceDriverState&,
                                                 IStateChangeParameters* parameters) {
  InitialiseDevice(parameters);
}

// Busy is only a mark that holds other commands off; the device stays connected and is not told.
void MDeviceDriverStateIdle::TransitionToBusy(MDeviceDriverState&, IStateChangeParameters*) {}

void MDeviceDriverStateIdle::TransitionToIdle(MDeviceDriverState&, IStateChangeParameters*) {}

void MDeviceDriverStateIdle::TransitionToDisconnected(MDeviceDriverState&,
                                                      IStateChangeParameters*) {
  DisconnectFromDevice();
}

void MDeviceDriverStateBusy::AcceptTransition(MDeviceDriverState& previous,
                                              IStateChangeParameters* parameters) {
  previous.TransitionToBusy(*this, parameters);
}

void MDeviceDriverStateBusy::TransitionToIdle(MDeviceDriverState&, IStateChangeParameters*) {}

// MCommandDisconnect refuses in Busy, so this hook serves other callers of the transition, such as
// the forced shutdown.
void MDeviceDriverStateBusy::TransitionToDisconnected(MDeviceDriverState&,
                                                      IStateChangeParameters*) {
  DisconnectFromDevice();
}

void MDeviceDriverStateRunning::AcceptTransition(MDeviceDriverState& previous,
                                                 IStateChangeParameters* parameters) {
  previous.TransitionToRunning(*this, parameters);
}

void MDeviceDriverStateRunning::TransitionToInterrupted(MDeviceDriverState&,
                                                        IStateChangeParameters*) {}

// Reached by a second Initialise in Ready, which takes new settings without passing through Idle.
void MDeviceDriverStateRunning::TransitionToRunning(MDeviceDriverState&,
                                                    IStateChangeParameters* parameters) {
  ReinitialiseDevice(parameters);
}

void MDeviceDriverStateRunning::TransitionToIdle(MDeviceDriverState&, IStateChangeParameters*) {
  DisableDevice();
}

void MDeviceDriverStateRunning::TransitionToDisconnected(MDeviceDriverState&,
                                                         IStateChangeParameters*) {
  // DisableDevice is not called first, so the driver's DisconnectFromDevice must also cope with a
  // device that is still initialised.
  DisconnectFromDevice();
}

void MDeviceDriverStateInterrupted::AcceptTransition(MDeviceDriverState& previous,
                                                     IStateChangeParameters* parameters) {
  previous.TransitionToInterrupted(*this, parameters);
}

// The device keeps its initialisation through an interruption, so returning to Running needs no
// parameters and no device call.
void MDeviceDriverStateInterrupted::TransitionToRunning(MDeviceDriverState&,
                                                        IStateChangeParameters*) {}

void MDeviceDriverStateInterrupted::TransitionToDisconnected(MDeviceDriverState&,
                                                             IStateChangeParameters*) {
  DisconnectFromDevice();
}

void MDeviceDriverStateError::AcceptTransition(MDeviceDriverState& previous,
                                               IStateChangeParameters*) {
  // The parameters are dropped: a move to Error carries none, and the previous state's hook does
  // not take them.
  previous.TransitionToError(*this);
}

void MDeviceDriverStateError::TransitionToIdle(MDeviceDriverState&,
                                               IStateChangeParameters* parameters) {
  // Recovery connects anew without a DisconnectFromDevice in this hook, so ConnectToDevice must
  // cope with remains of the earlier connection.
  ConnectToDevice(parameters);
}

void MDeviceDriverStateError::TransitionToDisconnected(MDeviceDriverState&,
                                                       IStateChangeParameters*) {
  // A failed Connect also ends in Error, so DisconnectFromDevice can run for a device that was
  // never fully connected.
  DisconnectFromDevice();
}
