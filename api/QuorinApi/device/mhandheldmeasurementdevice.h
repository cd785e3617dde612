// MHandheldMeasurementDevice: the API's model of the measurement set-up a profile describes,
// one localiser driver and at most one line scanner driven through one state machine
// (DeviceState). It owns the localiser and scanner connections, keeps them across a
// Disconnect for a later Connect to the same localiser class and scanner driver id, and
// replaces a connection whose link broke. It keeps the settings documents, the identifier and
// the owning facet of the current measurement run and the trigger properties the run
// negotiated. Every change of state goes through ChangeState, whose transition actions are
// those of the state classes (mhandheldmeasurementdevicestate.h).
//
// The device has no lock of its own: it is always used as MHandheldMeasurementDeviceSynchronised,
// which serialises the operations with the device mutex. The event handlers (ILocaliserEventHandler,
// IScannerEventHandler, IMeasurementFacetEventHandler) run on the drivers' and facets' threads
// without that mutex: they queue the event on the incoming-event scheduler, which calls
// HandleLocaliserButtonEvent, HandleSpontaneousError and BlockLocaliser(flag) through the
// synchronised device; only status messages go at once to the owning facet.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"
#include "api/QuorinApi/device/mlocalisercontrolconnection.h"
#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mmutex.h"

class MHandheldMeasurementDeviceState;
class MMeasurementDeviceScheduler;

class MHandheldMeasurementDevice : public IHandheldMeasurementDevice,
                                   public ILocaliserEventHandler,
                                   public IScannerEventHandler,
                                   public IMeasurementFacetEventHandler {
 public:
  // None is owned: context (the root object's locale and crash handler), the scheduler on
  // which events are queued, the root object's handlers of unconsumed button events and of
  // spontaneous errors.
  MHandheldMeasurementDevice(IQuorinApiContext* context, MMeasurementDeviceScheduler* scheduler,
                             ILocaliserButtonEventHandler* fallbackButtonHandler,
                             ISpontaneousErrorHandler* spontaneousErrorHandler);
  virtual ~MHandheldMeasurementDevice();
  MHandheldMeasurementDevice(const MHandheldMeasurementDevice&) = delete;
  MHandheldMeasurementDevice& operator=(const MHandheldMeasurementDevice&) = delete;

  // IHandheldMeasurementDevice.
  DeviceState GetState() override { return m_state.load(); }
  bool IsActiveFacet(IHandheldFacet* facet) override;
  void ForgetFacet(IHandheldFacet* facet) override;
  void Connect(const GUID& localiserClsid, const GUID& scannerDriverId,
               const MString& localiserConnectionSettings,
               const MString& scannerConnectionSettings) override;
  void Disconnect() override;
  CComPtr<ILocaliserDriverData> GetLocaliserTrackingDataConnection() override;
  CComPtr<ILocaliserCycleConsumer> GetLocaliserTriggerDataConnection() override;
  void Initialise(const MString& localiserReadySettings,
                  const MString& localiserMeasurementSettings,
                  const MString& scannerMeasurementSettings,
                  ILocaliserCycleConsumer* triggerDataConnection, IHandheldFacet* facet) override;
  void Disable() override;
  void Start(LONG measurementId) override;
  void Stop(LONG measurementId) override;
  void Resume() override;
  CComPtr<IUnknown> BlockScanner() override;
  void UnblockScanner() override;
  MString GetLocaliserProperties() override;
  MString GetScannerProperties() override;
  std::shared_ptr<MHandheldTriggerProperties> GetHandheldTriggerProperties() override;
  CComPtr<IUnknown> CreateLocaliserCalibrationHandle() override;
  CComPtr<IUnknown> CreateScannerCalibrationHandle() override;
  std::vector<MString> EnumerateScannerDynamicSettingsPresets() override;
  void ActivateScannerDynamicSettings(const MString& presetName) override;
  void StateChange(DeviceState state) override;

  // What the scheduler delivers (through the synchronised device).
  // Error (unless there already, or Disconnected), then the root object's OnSpontaneousError.
  virtual void HandleSpontaneousError(const MException& error);
  // The active facet first, then the root object; true when consumed.
  virtual bool HandleLocaliserButtonEvent(BYTE button, ButtonEvent event);
  virtual void BlockLocaliser();
  // BlockLocaliser() for true, UnblockLocaliser() for false.
  virtual void BlockLocaliser(bool blocked);
  virtual void UnblockLocaliser();

  // The event handlers: they queue on the scheduler and return at once.
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void OnSpontaneousLocaliserError(const MException& error) override;
  // Straight to the active facet's status-message handler; dropped without one.
  void OnLocaliserStatusMessage(const MString& text) override;
  void OnBlockingLocaliserStateChange(LocaliserState newState) override;
  void OnSpontaneousScannerError(const MException& error) override;
  void OnSpontaneousMeasurementFacetError(const MException& error) override;

  // The factor of a run: the integer part of scanner frequency / maximum trigger frequency
  // plus 1 when the scanner is faster, else 1 (also for NaN); never above 65536, the largest
  // divisor a scanner's 16-bit skip-pulse count expresses.
  static ULONG CalculateSubSamplingFactor(double scannerFrequency, double maximumTriggerFrequency);

 private:
  friend class MHandheldMeasurementDeviceState;

  // Runs the transition to state (MHandheldMeasurementDeviceState::Enter), then stores the
  // state, logs it and raises StateChange; a failed transition changes nothing.
  void ChangeState(DeviceState state);
  // Deletes the trigger properties and changes to Error (which never fails).
  void EnterErrorState();
  const TCHAR* GetStateName() const;
  // Runs step; when it throws, enters Error and throws its chain with (class, method,
  // "Execute") on top.
  template <class Step>
  void Execute(const TCHAR* method, Step step);
  [[noreturn]] void ThrowBadState(const TCHAR* method) const;

  void OpenDriverConnections();
  void ResetDriverConnections();
  void CloseDriverConnections();
  void BeginMeasurementRun();
  void EndMeasurementRun();
  void SetActiveFacet(IHandheldFacet* facet);

  std::atomic<DeviceState> m_state{DeviceStateDisconnected};
  std::unique_ptr<MHandheldMeasurementDeviceState> m_states[kDeviceStateCount];
  IQuorinApiContext* m_context;
  MMeasurementDeviceScheduler* m_scheduler;
  std::unique_ptr<MLocaliserControlConnection> m_localiserConnection;
  bool m_localiserBlocked = false;
  GUID m_localiserClsid{};
  MString m_localiserConnectionSettings;
  MString m_localiserReadySettings;
  MString m_localiserMeasurementSettings;
  CComPtr<ILocaliserCycleConsumer> m_triggerDataConnection;
  std::unique_ptr<MScannerControlConnection> m_scannerConnection;
  bool m_scannerBlocked = false;
  GUID m_scannerDriverId{};
  MString m_scannerConnectionSettings;
  MString m_scannerMeasurementSettings;
  // Written under the device mutex and the facet lock; status messages from the drivers'
  // threads reach the facet under the facet lock.
  IHandheldFacet* m_activeFacet = nullptr;
  mutable MMutex m_facetLock;
  ILocaliserButtonEventHandler* m_fallbackButtonHandler;
  ISpontaneousErrorHandler* m_spontaneousErrorHandler;
  LONG m_measurementId = 0;
  LONG m_nextMeasurementId = 0;
  std::shared_ptr<MHandheldTriggerProperties> m_triggerProperties;
};
