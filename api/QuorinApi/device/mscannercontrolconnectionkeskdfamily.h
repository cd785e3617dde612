// MScannerControlConnectionKeskDFamily: the common base of the line-scanner connections (the
// KeskD, KeskC, KeskDx, KeskCx and Vinta-D families). It reaches the scanner through the
// scanner service: construction creates the service's scanner control object and takes from it
// the scanner module, the trigger switch, the sensor device's capture and triggering interfaces
// and the scanner description; the operations connect the sensor device, switch the laser,
// prepare acquisitions with the laser-profile presets of the measurement settings, switch
// triggering and report the scanner module's spontaneous errors to the event handler. A family
// class adds its driver properties, the test that the connected sensor belongs to it, its
// post-connect settings and whether it programs a trigger skip-pulse count.
//
// No lock: the measurement device calls every operation under its mutex. Only the error sink's
// events arrive on another thread, and they only reach the event handler.
//
// A failed call of the service or driver whose HRESULT says that the link is gone (facility
// RPC, dispatch or interface, or the RPC server's absence) marks the connection broken for the
// rest of its life: IsDriverConnectionOk then answers false and the device replaces it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "api/QuorinApi/device/casynchronouserrorsourcesinksimple.h"
#include "api/QuorinApi/device/devicehandlers.h"
#include "api/QuorinApi/device/iscannercontrolconnection.h"
#include "framework/driverfw/mkeskdfamilydeviceproperties.h"
#include "api/QuorinApi/device/mscannerdynamicsettingskeskdfamily.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/scandata/mkeskdmeasurementsettingsconverter.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"

class MScannerControlConnectionKeskDFamily : public IScannerControlConnection {
 public:
  // Raises (MScannerControlConnectionKeskDFamily, MScannerControlConnectionKeskDFamily, ...)
  // when a service object cannot be had, releasing what it obtained. handler is not owned.
  explicit MScannerControlConnectionKeskDFamily(IScannerEventHandler* handler);
  // Disconnects, unsubscribes the error sink and releases every service object.
  ~MScannerControlConnectionKeskDFamily() override;
  MScannerControlConnectionKeskDFamily(const MScannerControlConnectionKeskDFamily&) = delete;
  MScannerControlConnectionKeskDFamily& operator=(const MScannerControlConnectionKeskDFamily&) =
      delete;

  // Connecting (sensor device, family check, post-connect settings, start-up configuration)
  // and disconnecting.
  void Connect(const MString& connectionSettings) override;
  void Disconnect() override;
  MString GetProperties() override;
  bool IsDriverConnectionOk() override;
  void Reset() override;
  // The laser, acquisitions and triggering.
  void PowerOn() override;
  void PowerOff() override;
  void StartAcquisition(const MString& measurementSettings) override;
  void StopAcquisition() override;
  void StartTriggering(ULONG divisor) override;
  void StopTriggering() override;
  double GetMeasurementFrequency() override;
  // The presets of the running acquisition.
  std::vector<MString> EnumerateDynamicSettingsPresets() override;
  std::unique_ptr<IScannerDynamicSettings> GetDynamicSettingsPreset(const MString& name) override;
  void ActivateDynamicSettings(IScannerDynamicSettings& settings) override;
  CComPtr<IUnknown> GetRawControlInterface() override;
  ScannerTriggerProperties GetScannerTriggerProperties() override;

  // The family's operations.
  // Description (the family's driver name), version "?" and the supported models.
  virtual std::unique_ptr<MCommonDriverProperties> GetDriverProperties() = 0;
  // Raises when the sensor type (as read from the sensor) does not belong to the family.
  virtual void CheckScannerSupported(CComVariant sensorType) = 0;
  virtual bool IsSkipPulseTriggeringSupported() = 0;
  // PostConnectImpl with the family's reflection filter.
  virtual void PostConnect() = 0;

  // The value of key from an info provider; "GetInfo" (parameter "key") over the COM error,
  // "UnexpectedResultType" ("expected", "returned") for another VARIANT type.
  static CComVariant GetScannerProperty(DICoInfoProvider* provider, const MString& key,
                                        VARTYPE expected);

 protected:
  // Sets the scanner module's reflection filter, then no image clipping.
  void PostConnectImpl(bool reflectionFilter);

 private:
  using PresetList = std::vector<std::pair<MString, std::unique_ptr<MScannerDynamicSettingsKeskDFamily>>>;

  void ConnectSensor(const MString& connectionSettings);
  void ReadStartupConfiguration();
  void CheckDriverConnectionError(HRESULT hr);
  void SwitchLaser(const MFlowTraceScope& scope, bool on);
  // StopAcquisition's end without the trigger: unsubscribes and finishes the capture run.
  void FinishAcquisition(const MFlowTraceScope& scope);
  void ApplyMeasurementSettings(const MString& measurementSettings);
  CComPtr<DICoKeskDControl> GetScannerControl();
  CComPtr<DICoKeskDLaserProfiles> GetLaserProfileControl();
  CComPtr<IUnknown> GetLifetickResponder();
  void FillPresetMap(const MString& measurementSettings);
  std::unique_ptr<MKeskDFamilyDeviceProperties> GetDeviceProperties();
  void ReleaseCaptureRun();

  bool m_connected = false;
  bool m_powered = false;
  bool m_acquiring = false;
  bool m_triggering = false;
  MString m_connectionSettings;
  CComPtr<IUnknown> m_lifetickResponder;
  CComPtr<DIScannerService> m_scannerService;
  CComPtr<DIScannerControlD> m_scannerControl;
  CComPtr<DIQuorinScanner3> m_scannerDescription;
  CComPtr<DICoMScannerModuleKeskD> m_scannerModule;
  CComPtr<DISwitch> m_triggerSwitch;
  CComPtr<DICaptureRunD> m_captureRun;
  CComPtr<DICoKeskDstsCapture> m_captureSettings;
  CComPtr<DICoKeskDstsTriggering> m_triggeringSettings;
  CComPtr<cAsynchronousErrorSourceSinkSimple> m_errorSink;
  PresetList m_presets;
  bool m_broken = false;
  // Holds the start-up device info of the connected scanner and converts measurement settings
  // with it.
  MKeskDMeasurementSettingsConverter m_converter;
};

// The class text of the flow log, shared by the files that make up the class.
FLOW_CLASS(MScannerControlConnectionKeskDFamily);
