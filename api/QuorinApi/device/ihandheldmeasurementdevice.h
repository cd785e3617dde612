// IHandheldMeasurementDevice: the measurement device as the API root object and the facets
// see it, and its native event StateChange. Errors are MException chains; a refused operation
// throws ("BadState" with "currentState", "Blocked", "NoConnection", ...) and changes nothing,
// a failed state change leaves the device in Error and throws its cause with "Execute" on top.
#pragma once

#include <memory>
#include <vector>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/interfaces/devicestate.h"
#include "api/QuorinApi/device/mhandheldtriggerproperties.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"
#include "platform/com/comptr.h"

class IHandheldMeasurementDevice {
 public:
  virtual DeviceState GetState() = 0;
  // True in Ready, Interrupted and Measuring for the facet that owns the run.
  virtual bool IsActiveFacet(IHandheldFacet* facet) = 0;
  // Called by a facet that goes away: the device no longer names it the active facet (the run,
  // if any, stays as it is, without an owner). A call into the facet in progress finishes first.
  virtual void ForgetFacet(IHandheldFacet* facet) = 0;
  virtual void Connect(const GUID& localiserClsid, const GUID& scannerDriverId,
                       const MString& localiserConnectionSettings,
                       const MString& scannerConnectionSettings) = 0;
  virtual void Disconnect() = 0;
  // The localiser driver's data interface.
  virtual CComPtr<ILocaliserDriverData> GetLocaliserTrackingDataConnection() = 0;
  // The cycle consumer of the current run (null outside a run).
  virtual CComPtr<ILocaliserCycleConsumer> GetLocaliserTriggerDataConnection() = 0;
  // Starts a run for facet (Idle to Ready) and calls its Activate with the run's identifier.
  virtual void Initialise(const MString& localiserReadySettings,
                          const MString& localiserMeasurementSettings,
                          const MString& scannerMeasurementSettings,
                          ILocaliserCycleConsumer* triggerDataConnection, IHandheldFacet* facet) = 0;
  virtual void Disable() = 0;
  virtual void Start(LONG measurementId) = 0;
  virtual void Stop(LONG measurementId) = 0;
  virtual void Resume() = 0;
  // The scanner's raw control interface, for a caller that controls the scanner directly until
  // UnblockScanner.
  virtual CComPtr<IUnknown> BlockScanner() = 0;
  virtual void UnblockScanner() = 0;
  virtual MString GetLocaliserProperties() = 0;
  virtual MString GetScannerProperties() = 0;
  // The current run's trigger properties (null before the first Initialise and after an error
  // until the next); the holder keeps them alive.
  virtual std::shared_ptr<MHandheldTriggerProperties> GetHandheldTriggerProperties() = 0;
  virtual CComPtr<IUnknown> CreateLocaliserCalibrationHandle() = 0;
  virtual CComPtr<IUnknown> CreateScannerCalibrationHandle() = 0;
  virtual std::vector<MString> EnumerateScannerDynamicSettingsPresets() = 0;
  virtual void ActivateScannerDynamicSettings(const MString& presetName) = 0;
  // Raises the event: every hooked handler, the most recently hooked first, on the calling
  // thread. An MException of a handler is traced and dropped.
  virtual void StateChange(DeviceState state) = 0;

  // Hooks handler at the head of the list (once per handler) or unhooks it; a handler that is
  // being called finishes before Unhook returns.
  void __AddEventHandler_StateChange(IStateChangeHandler* handler);
  void __RemoveEventHandler_StateChange(IStateChangeHandler* handler);

 protected:
  ~IHandheldMeasurementDevice() = default;
  void RaiseStateChange(DeviceState state);

 private:
  MMutex m_handlersLock;
  std::vector<IStateChangeHandler*> m_handlers;
};
