// MHandheldMeasurementDeviceSynchronised: the measurement device as the API root object
// creates it. Every operation that reads or changes the device's state, its connections or its
// run, the scheduler's deliveries included, runs under the device mutex, one at a time; the
// mutex is recursive, so an operation may call another on the same thread (a facet's Activate
// inside Initialise, a state-change handler). ForgetFacet takes it too, so that no operation
// or delivery calls a facet that is going away. Only GetState, IsActiveFacet and the event
// handlers, which queue, run without it. A wrapped operation holds the mutex while it waits
// for a driver; events the drivers send meanwhile are queued or kept by the connection.
#pragma once

#include "api/QuorinApi/device/mhandheldmeasurementdevice.h"
#include "framework/core/mmutex.h"

class MHandheldMeasurementDeviceSynchronised : public MHandheldMeasurementDevice {
 public:
  using MHandheldMeasurementDevice::MHandheldMeasurementDevice;
  ~MHandheldMeasurementDeviceSynchronised() override;

  void Connect(const GUID& localiserClsid, const GUID& scannerDriverId,
               const MString& localiserConnectionSettings,
               const MString& scannerConnectionSettings) override;
  void ForgetFacet(IHandheldFacet* facet) override;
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
  void HandleSpontaneousError(const MException& error) override;
  bool HandleLocaliserButtonEvent(BYTE button, ButtonEvent event) override;
  void BlockLocaliser() override;
  void BlockLocaliser(bool blocked) override;
  void UnblockLocaliser() override;

 private:
  MMutex m_deviceMutex;
};
