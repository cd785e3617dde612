// The state classes of the measurement device: one object per DeviceState. The class of the
// state being left decides whether a transition is allowed and what it does to the localiser
// and scanner: it overrides TransitionTo_<target> for each allowed target, and the base
// refuses the others with "TransitionForbidden" ("currentState" = the state being left).
// Enter of the target's class calls previous.TransitionTo_<target>. Transitions to Error never
// fail: their steps drop their failures.
//
//   from \ to     Disconnected        Idle                  Busy  Ready         Interrupted Measuring    Error
//   Disconnected  -                   open and connect      -     -             -           -            none
//   Idle          reset connections   -                     none  begin run     -           -            end run
//   Busy          reset connections   none                  -     -             -           -            end run
//   Ready         stop, reset         stop scanner, end run -     -             none        trigger      stop, end run
//   Interrupted   as Ready            -                     -     none          -           -            as Ready
//   Measuring     stop, reset         stop, end run         -     stop trigger  -           -            stop, end run
//   Error         end run, reset      recover               -     -             -           -            none
#pragma once

#include <memory>

#include "api/interfaces/devicestate.h"
#include "api/QuorinApi/device/mhandheldmeasurementdevice.h"
#include "framework/core/tracing.h"

class MHandheldMeasurementDeviceState {
 public:
  // The state object of state for device (not owned).
  static std::unique_ptr<MHandheldMeasurementDeviceState> Create(MHandheldMeasurementDevice& device,
                                                                 DeviceState state);

  explicit MHandheldMeasurementDeviceState(MHandheldMeasurementDevice& device) : m_device(device) {}
  virtual ~MHandheldMeasurementDeviceState() = default;
  MHandheldMeasurementDeviceState(const MHandheldMeasurementDeviceState&) = delete;
  MHandheldMeasurementDeviceState& operator=(const MHandheldMeasurementDeviceState&) = delete;

  // "Disconnected", "Idle", "Busy", "Ready", "Interrupted", "Measuring" or "Error".
  virtual const TCHAR* GetName() const = 0;
  // Runs the transition from previous to this state.
  virtual void Enter(MHandheldMeasurementDeviceState& previous) = 0;

  virtual void TransitionTo_Error(MHandheldMeasurementDeviceState& next) = 0;
  virtual void TransitionTo_Measuring(MHandheldMeasurementDeviceState& next);
  virtual void TransitionTo_Interrupted(MHandheldMeasurementDeviceState& next);
  virtual void TransitionTo_Ready(MHandheldMeasurementDeviceState& next);
  virtual void TransitionTo_Busy(MHandheldMeasurementDeviceState& next);
  virtual void TransitionTo_Idle(MHandheldMeasurementDeviceState& next);
  virtual void TransitionTo_Disconnected(MHandheldMeasurementDeviceState& next);

 protected:
  [[noreturn]] void Forbidden(const MFlowTraceScope& scope) const;

  // The device's helpers and members (MHandheldMeasurementDevice).
  void OpenDriverConnections() { m_device.OpenDriverConnections(); }
  void ResetDriverConnections() { m_device.ResetDriverConnections(); }
  void CloseDriverConnections() { m_device.CloseDriverConnections(); }
  void BeginMeasurementRun() { m_device.BeginMeasurementRun(); }
  void EndMeasurementRun() { m_device.EndMeasurementRun(); }
  MHandheldTriggerProperties& GetHandheldTriggerProperties() {
    return *m_device.m_triggerProperties;
  }
  MLocaliserControlConnection& GetLocaliserConnection() { return *m_device.m_localiserConnection; }
  MScannerControlConnection& GetScannerConnection() { return *m_device.m_scannerConnection; }
  const MString& GetLocaliserConnectionSettings() const {
    return m_device.m_localiserConnectionSettings;
  }
  const MString& GetLocaliserReadySettings() const { return m_device.m_localiserReadySettings; }
  const MString& GetLocaliserMeasurementSettings() const {
    return m_device.m_localiserMeasurementSettings;
  }
  ILocaliserCycleConsumer* GetTriggerDataConnection() const {
    return m_device.m_triggerDataConnection;
  }
  const MString& GetScannerConnectionSettings() const {
    return m_device.m_scannerConnectionSettings;
  }
  const MString& GetScannerMeasurementSettings() const {
    return m_device.m_scannerMeasurementSettings;
  }
  // The run uses the scanner: its scanner measurement settings are present.
  bool IsScanning() const { return !m_device.m_scannerMeasurementSettings.IsEmpty(); }

  // The transition actions that several states share.
  // Initialises the localiser with the ready settings and no consumer; its limits go into the
  // trigger properties.
  void InitialiseLocaliserForReady();
  // A run (Ready, Interrupted or Measuring) ends: to Disconnected or to Error.
  void LeaveRunForDisconnected(const MFlowTraceScope& scope, bool triggering);
  void LeaveRunForError(const MFlowTraceScope& scope, bool triggering);

 private:
  MHandheldMeasurementDevice& m_device;
};
