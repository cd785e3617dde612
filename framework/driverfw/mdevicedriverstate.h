// The state objects of MDeviceDriver: one per DeviceDriverState. A transition is decided by
// double dispatch: the target's AcceptTransition calls the previous state's transition
// operation that names the target, which runs the driver's hook, does nothing, or raises
// ("MDeviceDriverState", "TransitionTo", "Forbidden") with "from" (the driver's current state)
// and "to" (the target). A concrete driver derives its states from the six framework classes
// and overrides OnStateEntry and OnStateExit (which do nothing here).
#pragma once

#include "platform/chars/tchar.h"

class MDeviceDriver;
class IRecoverableErrorHandler;
class IStateChangeParameters;
class IThreadErrorHandler;

class MDeviceDriverState {
 public:
  explicit MDeviceDriverState(MDeviceDriver* driver) : m_driver(driver) {}
  virtual ~MDeviceDriverState() = default;
  MDeviceDriverState(const MDeviceDriverState&) = delete;
  MDeviceDriverState& operator=(const MDeviceDriverState&) = delete;

  // Calls the operation of previous that names this state.
  virtual void AcceptTransition(MDeviceDriverState& previous,
                                IStateChangeParameters* parameters) = 0;
  virtual void TransitionToError(MDeviceDriverState& target) = 0;
  // Each raises the forbidden-transition error unless a state allows it.
  virtual void TransitionToInterrupted(MDeviceDriverState& target,
                                       IStateChangeParameters* parameters);
  virtual void TransitionToRunning(MDeviceDriverState& target, IStateChangeParameters* parameters);
  virtual void TransitionToBusy(MDeviceDriverState& target, IStateChangeParameters* parameters);
  virtual void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters);
  virtual void TransitionToDisconnected(MDeviceDriverState& target,
                                        IStateChangeParameters* parameters);
  virtual void OnStateEntry() = 0;
  virtual void OnStateExit() = 0;

 protected:
  MDeviceDriver* GetDriver() const { return m_driver; }
  // The owning driver as error handler, for errors of a state's own threads (null without one).
  IRecoverableErrorHandler* GetRecoverableErrorHandler() const;
  IThreadErrorHandler* GetThreadErrorHandler() const;

  // The driver's hooks.
  void ConnectToDevice(IStateChangeParameters* parameters);
  void DisconnectFromDevice();
  void InitialiseDevice(IStateChangeParameters* parameters);
  void ReinitialiseDevice(IStateChangeParameters* parameters);
  void DisableDevice();

  // to: the target's name.
  [[noreturn]] void RaiseForbidden(const TCHAR* to) const;

 private:
  MDeviceDriver* m_driver;
};

// Shared by the six framework states: nothing on entry and exit, nothing towards Error.
class MDeviceDriverStateBase : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  void TransitionToError(MDeviceDriverState&) override {}
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

class MDeviceDriverStateDisconnected : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};

class MDeviceDriverStateIdle : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToRunning(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToBusy(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};

class MDeviceDriverStateBusy : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};

// The Ready state.
class MDeviceDriverStateRunning : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToInterrupted(MDeviceDriverState& target,
                               IStateChangeParameters* parameters) override;
  void TransitionToRunning(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};

class MDeviceDriverStateInterrupted : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToRunning(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};

class MDeviceDriverStateError : public MDeviceDriverStateBase {
 public:
  using MDeviceDriverStateBase::MDeviceDriverStateBase;
  void AcceptTransition(MDeviceDriverState& previous, IStateChangeParameters* parameters) override;
  void TransitionToIdle(MDeviceDriverState& target, IStateChangeParameters* parameters) override;
  void TransitionToDisconnected(MDeviceDriverState& target,
                                IStateChangeParameters* parameters) override;
};
