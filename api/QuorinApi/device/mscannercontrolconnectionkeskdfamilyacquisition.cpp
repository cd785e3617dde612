// The laser, acquisitions and triggering of MScannerControlConnectionKeskDFamily.
#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/device/mscannercontrolconnectionkeskdfamily.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "platform/com/objbase.h"

// The first of three nested states: the laser must be on before StartAcquisition, and an
// acquisition must run before StartTriggering. The flag follows the successful switch, so a
// failure leaves the scanner counted as unpowered.
void MScannerControlConnectionKeskDFamily::PowerOn() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "PowerOn");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  SwitchLaser(flowScope_, true);
  m_powered = true;
}

void MScannerControlConnectionKeskDFamily::PowerOff() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "PowerOff");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  // The laser may go off only after triggering and the acquisition have ended, which is why Reset
  // calls PowerOff last.
  if (m_triggering || m_acquiring) RaiseError(flowScope_, __LINE__, _T("AcquisitionInProgress"));
  SwitchLaser(flowScope_, false);
  m_powered = false;
}

// Leaves m_powered to its callers, PowerOn, PowerOff and Disconnect, and raises under the scope
// they pass in, so an error belongs to the operation that was asked for.
void MScannerControlConnectionKeskDFamily::SwitchLaser(const MFlowTraceScope& scope, bool on) {
  CComPtr<IUnknown> scanner;
  HRESULT hr = m_scannerModule->GetScanner(&scanner);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(scope, __LINE__, _T("GetLaserPowerControl"), hr, m_scannerModule);
  }
  CComQIPtr<DICoKeskDstsLaserPower> laser(scanner.p);
  // CComQIPtr yields a null pointer instead of an HRESULT when the interface is missing, so the
  // error raised here has no COM cause.
  if (!laser) {
    m_broken = true;
    RaiseError(scope, __LINE__, _T("GetLaserPowerControlInterface"));
  }
  hr = laser->LaserOn(on ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) {
    // Unlike the two lookups above, a refused switch marks the connection broken only if its code
    // says that the link is gone.
    CheckDriverConnectionError(hr);
    RaiseComError(scope, __LINE__, _T("Switch"), hr, laser);
  }
}

// Settings go to the scanner first, then the presets are built and the first one activated, and
// only then is the capture run created and made ready. The member pointer and the flag are set at
// the very end, so a failure on the way leaves no acquisition marked as running and the local
// pointer releases the run.
void MScannerControlConnectionKeskDFamily::StartAcquisition(const MString& measurementSettings) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "StartAcquisition");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  if (!m_powered) RaiseError(flowScope_, __LINE__, _T("NotPowered"));
  if (m_acquiring) RaiseError(flowScope_, __LINE__, _T("AcquisitionAlreadyInProgress"));
  ApplyMeasurementSettings(measurementSettings);
  FillPresetMap(measurementSettings);
  // The first preset is applied at once: settings without a laser profile cannot be measured.
  if (m_presets.empty()) RaiseError(flowScope_, __LINE__, _T("NoLaserProfile"));
  // The list is a vector of pairs, so front() is the first entry put in, and it exists only
  // because of the empty test above.
  ActivateDynamicSettings(*m_presets.front().second);

  CLSID clsid = CLSID_NULL;
  HRESULT hr = CLSIDFromProgID(kCaptureRunProgId, &clsid);
  CComPtr<DICaptureRunD> run;
  if (SUCCEEDED(hr)) {
    // Each acquisition gets a capture run of its own, which FinishAcquisition releases.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DICaptureRunD,
                          reinterpret_cast<void**>(&run));
  }
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("CreateCaptureRun"), hr);
  }
  // Subscribed before ReadyScanner, so that errors the module reports while getting ready already
  // reach the handler; the failure branch has to undo it.
  m_errorSink->Advise(m_scannerModule);
  hr = run->ReadyScanner();
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    m_errorSink->Unadvise();
    RaiseComError(flowScope_, __LINE__, _T("ReadyScanner"), hr, run);
  }
  m_captureRun = run;
  m_acquiring = true;
}

// The measurement settings as the sensor's device info and the scanner module's processing
// settings.
void MScannerControlConnectionKeskDFamily::ApplyMeasurementSettings(
    const MString& measurementSettings) {
  // Named after StartAcquisition, the only public operation that comes through here.
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "StartAcquisition");
  CComPtr<IUnknown> scanner;
  HRESULT hr = m_scannerModule->GetScanner(&scanner);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetScanner"), hr, m_scannerModule);
  }
  CComQIPtr<DICoKeskDControl> control(scanner.p);
  if (!control) {
    m_broken = true;
    RaiseError(flowScope_, __LINE__, _T("DICoKeskDControl interface"));
  }
  LONG scannerType = 0;
  // The converter needs the type of the scanner as well as the start-up info it was given at
  // connect time.
  if (FAILED(m_scannerDescription->get_ScannerType(&scannerType))) {
    m_broken = true;
    RaiseError(flowScope_, __LINE__, _T("GetScannerType"));
  }
  MString deviceInfo;
  bool converted = false;
  // The converter can fail by exception or by returning false. Both end in the same error code,
  // the first with the original error as its cause.
  try {
    converted = m_converter.MeasurementSettingsXmlToDeviceInfoXml(measurementSettings, deviceInfo,
                                                                  scannerType);
  } catch (const MException& error) {
    RaiseError(flowScope_, __LINE__, _T("ConvertKeskDMeasurementSettingsToDeviceInfoKeskD"), error);
  }
  if (!converted) {
    RaiseError(flowScope_, __LINE__, _T("ConvertKeskDMeasurementSettingsToDeviceInfoKeskD"));
  }
  // The sensor receives the converted device info here; the scanner module receives its processing
  // settings, made from the same measurement settings, further down.
  hr = control->ApplySettings(ToBstr(deviceInfo), ToBstr(_T("MDeviceInfoKeskD")));
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("ApplySettings"), hr, control);
  }
  CComQIPtr<DIScannerModule> module(m_scannerModule.p);
  if (!module) {
    m_broken = true;
    RaiseError(flowScope_, __LINE__, _T("DIScannerModule interface"));
  }
  MString processing;
  // By now the sensor has accepted its part. A failure from here on does not take that back, and
  // the next StartAcquisition applies both parts again.
  if (!FacetSettingsXmlToProcessingSettingsXml(measurementSettings, processing)) {
    RaiseError(flowScope_, __LINE__, _T("ConvertMeasurementSettingsToInterpolatorSettings"));
  }
  hr = module->SetProcessingSettings(ToBstr(processing));
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("SetProcessingSettings"), hr, module);
  }
}

void MScannerControlConnectionKeskDFamily::StopAcquisition() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "StopAcquisition");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  // The trigger goes off before the capture run is finished. If that raises, the run and its flag
  // stay as they are and the call can be repeated.
  if (m_triggering) StopTriggering();
  FinishAcquisition(flowScope_);
}

void MScannerControlConnectionKeskDFamily::FinishAcquisition(const MFlowTraceScope& scope) {
  // With no run there is nothing to finish, so Reset and Disconnect can pass through here without
  // an acquisition.
  if (!m_captureRun) return;
  // Unsubscribed before FinishScanner: no error of the stopping acquisition reaches the device.
  m_errorSink->Unadvise();
  const HRESULT hr = m_captureRun->FinishScanner();
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(scope, __LINE__, _T("FinishScanner"), hr, m_captureRun);
  }
  // Reached only after FinishScanner succeeded. Until then the run is kept, so a later
  // StopAcquisition or Disconnect can try again. The presets go with the run, as they belong to
  // that acquisition.
  m_captureRun.Release();
  m_presets.clear();
  m_acquiring = false;
}

// Needs all three states in order: connected, powered and acquiring. The divisor has an effect
// only in families that support skip pulses; the others ignore it and just close the switch.
void MScannerControlConnectionKeskDFamily::StartTriggering(ULONG divisor) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "StartTriggering");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  if (!m_powered) RaiseError(flowScope_, __LINE__, _T("NotPowered"));
  if (!m_acquiring) RaiseError(flowScope_, __LINE__, _T("NoAcquisitionInProgress"));
  HRESULT hr = S_OK;
  if (IsSkipPulseTriggeringSupported()) {
    // The scanner counts the pulses to skip between two used ones, hence one less than the
    // divisor: 1 skips none and uses every pulse, 4 skips three and uses every fourth. It is set
    // before the switch goes on, so the first pulses already follow it.
    hr = m_triggeringSettings->SetTriggerSkipPulseCount(static_cast<USHORT>(divisor - 1));
    if (FAILED(hr)) {
      CheckDriverConnectionError(hr);
      RaiseComError(flowScope_, __LINE__, _T("SetTriggerSkipPulseCount"), hr,
                    m_triggeringSettings);
    }
  }
  hr = m_triggerSwitch->put_Switch(VARIANT_TRUE);
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("SwitchTrigger"), hr, m_triggerSwitch);
  }
  m_triggering = true;
}

// Does not look at m_triggering: the switch is set to off even if this object never turned it on,
// which the Reset at the end of a connect makes use of.
void MScannerControlConnectionKeskDFamily::StopTriggering() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "StopTriggering");
  if (!m_connected) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  const HRESULT hr = m_triggerSwitch->put_Switch(VARIANT_FALSE);
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("SwitchTrigger"), hr, m_triggerSwitch);
  }
  // Cleared only after the switch has obeyed, so a failure keeps PowerOff refusing.
  m_triggering = false;
}

// Reads the frame rate from the sensor's capture interface on each call and does not test
// m_connected itself; a failing call is raised to the caller.
double MScannerControlConnectionKeskDFamily::GetMeasurementFrequency() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetMeasurementFrequency");
  double framesPerSecond = 0.0;
  const HRESULT hr = m_captureSettings->GetFrameRate(&framesPerSecond);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetFrameRate"), hr, m_captureSettings);
  return framesPerSecond;
}

ScannerTriggerProperties MScannerControlConnectionKeskDFamily::GetScannerTriggerProperties() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetScannerTriggerProperties");
  // The frame rate is the sole value given here, read afresh, so an error of
  // GetMeasurementFrequency passes through to the caller.
  return ScannerTriggerProperties{GetMeasurementFrequency()};
}
