/*
 * Builds the chain of service objects once, in the constructor, and then opens and closes the
 * sensor link on top of it. A connect runs from the driver's own call through the family check,
 * the family's post-connect settings and the start-up configuration to a reset, and the connected
 * flag is set only just before that reset. The capture, trigger and laser steps used here are
 * shared with the acquisition code, and their state flags decide what is refused. Failing calls
 * pass their HRESULT through one classifier or mark the connection broken directly, and that mark
 * is not cleared here.
 */
#include "api/QuorinApi/device/mscannercontrolconnectionkeskdfamily.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/device/deviceflow.h"
#include "platform/com/objbase.h"

namespace {

// HRESULT_FROM_WIN32 of the RPC run time's "server unavailable", "call failed" and "call failed
// and did not execute": what a call into a server process that has gone gives.
constexpr HRESULT kServerGoneResults[] = {_HRESULT_TYPEDEF_(0x800706BAL),
                                          _HRESULT_TYPEDEF_(0x800706BEL),
                                          _HRESULT_TYPEDEF_(0x800706BFL)};

}  // namespace

// The steps depend on each other: the control object yields the service interface, the module and
// the trigger switch, and the module yields the scanner and the calibration. No sensor has to be
// connected yet. When a step raises, the destructor does not run, but the smart pointer members
// filled so far release what they hold.
MScannerControlConnectionKeskDFamily::MScannerControlConnectionKeskDFamily(
    IScannerEventHandler* handler)
    : m_errorSink(cAsynchronousErrorSourceSinkSimple::Create(handler)) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "MScannerControlConnectionKeskDFamily");
  CLSID clsid = CLSID_NULL;
  HRESULT hr = CLSIDFromProgID(kScannerControlProgId, &clsid);
  if (SUCCEEDED(hr)) {
    // Runs only if the ProgID was found, so the one check below reports a failure of either call.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIScannerControlD,
                          reinterpret_cast<void**>(&m_scannerControl));
  }
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateScannerControl"), hr);
  hr = m_scannerControl.QueryInterface(&m_scannerService);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("ScannerServiceQueryInterface"), hr);
  // The service gets the responder before the module, the switch or the scanner is asked for.
  hr = m_scannerService->Initialise(GetLifetickResponder());
  if (FAILED(hr)) {
    RaiseComError(flowScope_, __LINE__, _T("ScannerServiceInitialise"), hr, m_scannerService);
  }

  CComPtr<IUnknown> module;
  hr = m_scannerControl->GetScannerModule(&module);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetScannerModule"), hr, m_scannerControl);
  // A success code with an empty pointer is refused here, because the query below goes through
  // that pointer.
  if (!module) RaiseError(flowScope_, __LINE__, _T("NoScannerModule"));
  hr = module.QueryInterface(&m_scannerModule);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetScannerModuleInterface"), hr);

  CComPtr<IUnknown> triggerSwitch;
  hr = m_scannerControl->GetTriggerSwitch(&triggerSwitch);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetTriggerSwitch"), hr, m_scannerControl);
  hr = triggerSwitch.QueryInterface(&m_triggerSwitch);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetTriggerSwitchInterface"), hr);

  CComPtr<IUnknown> scanner;
  hr = m_scannerModule->GetScanner(&scanner);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetScanner"), hr, m_scannerModule);
  // Both interfaces of the scanner object are kept for the life of the connection, while the
  // control interface is fetched anew by GetScannerControl each time.
  hr = scanner.QueryInterface(&m_captureSettings);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetCaptureInterface"), hr);
  hr = scanner.QueryInterface(&m_triggeringSettings);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetTriggeringInterface"), hr);

  CComPtr<IUnknown> calibration;
  hr = m_scannerModule->GetFOVCalibration(&calibration);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetFovCalibration"), hr, m_scannerModule);
  CComPtr<DICoMFOVCalibration> fovCalibration;
  hr = calibration.QueryInterface(&fovCalibration);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("QIFovCalibration"), hr);
  // The description is reached only by way of the calibration object. ApplyMeasurementSettings
  // reads the scanner type from it.
  hr = fovCalibration.QueryInterface(&m_scannerDescription);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("QueryQuorinScannerInterface"), hr);
  FLOW_CONSTRUCTED();
}

MScannerControlConnectionKeskDFamily::~MScannerControlConnectionKeskDFamily() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "~MScannerControlConnectionKeskDFamily");
  FLOW_DESTROYING();
  // The family's part of the object is already destroyed at this point, so Disconnect and whatever
  // it calls must not use the pure virtual family operations. Disconnect drops its failures, so
  // the releases below follow even if the sensor does not answer.
  MScannerControlConnectionKeskDFamily::Disconnect();
  m_scannerDescription.Release();
  m_triggerSwitch.Release();
  // The sink is unsubscribed and detached while the scanner module, the source of its events, is
  // still held.
  m_errorSink->Unadvise();
  m_errorSink->Detach();
  m_scannerModule.Release();
  m_scannerControl.Release();
  m_scannerService.Release();
  m_presets.clear();
  m_triggeringSettings.Release();
  m_captureSettings.Release();
  m_captureRun.Release();
  // Released after the service, which was given this object in Initialise.
  m_lifetickResponder.Release();
}

// Connecting again with the same settings is a no-op while the sensor is still connected: after
// Connect("A"), another Connect("A") returns early, without a reset, and Connect("B") disconnects
// first and then connects anew.
void MScannerControlConnectionKeskDFamily::Connect(const MString& connectionSettings) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "Connect");
  CComPtr<DICoKeskDControl> control = GetScannerControl();
  if (m_connected) {
    // Tested before the settings are compared, so a powered scanner refuses even a repeated
    // connect with the same settings.
    if (m_powered) RaiseError(flowScope_, __LINE__, _T("ScannerPowered"));
    VARIANT_BOOL sensorConnected = VARIANT_FALSE;
    const HRESULT hr = control->IsConnected(&sensorConnected);
    if (FAILED(hr)) {
      m_broken = true;
      RaiseComError(flowScope_, __LINE__, _T("IsConnected"), hr, control);
    }
    if (sensorConnected != VARIANT_FALSE && connectionSettings == m_connectionSettings) return;
    if (sensorConnected != VARIANT_FALSE) {
      Disconnect();
    } else {
      // The sensor has dropped the link by itself, so there is nothing to switch off or
      // disconnect; clearing the flag is enough for a fresh connect.
      m_connected = false;
    }
  }
  const HRESULT hr = control->Connect(ToBstr(connectionSettings));
  if (FAILED(hr)) {
    // Fetched only for the error's "driver" parameter, which gives the family's driver name.
    const std::unique_ptr<MCommonDriverProperties> driver = GetDriverProperties();
    CheckDriverConnectionError(hr);
    RaiseError(flowScope_, __LINE__, _T("Connect"), ComCause(hr, control),
               {{_T("driver"), driver->description}});
  }
  ConnectSensor(connectionSettings);
}

// The rest of Connect once the sensor device has connected.
void MScannerControlConnectionKeskDFamily::ConnectSensor(const MString& connectionSettings) {
  // The scope carries the name of the public operation, as it does in ReadStartupConfiguration,
  // since both are parts of Connect.
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "Connect");
  CComPtr<DICoKeskDControl> control = GetScannerControl();
  CComPtr<DICoInfoProvider> info;
  HRESULT hr = control.QueryInterface(&info);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetInfoInterface"), hr);
  }
  CComVariant sensorType;
  hr = info->GetInfo(ToBstr(_T("sensorType")), &sensorType);
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("GetSensorType"), hr, info);
  }
  // A sensor of another family is refused but stays connected: it lives in the shared scanner
  // service, where another client may be using it.
  CheckScannerSupported(sensorType);
  // Comes after the family check, so a refused sensor has none of the family's settings written to
  // it.
  PostConnect();
  ReadStartupConfiguration();
  // Set only when every step above has succeeded; an earlier failure leaves the object
  // unconnected, and Disconnect then does nothing. It must be set before Reset, whose three
  // operations raise "NotConnected" otherwise.
  m_connected = true;
  m_connectionSettings = connectionSettings;
  Reset();
}

// Hands the connected scanner's start-up device info to the converter, which StartAcquisition
// later uses to translate measurement settings.
void MScannerControlConnectionKeskDFamily::ReadStartupConfiguration() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "Connect");
  CComPtr<IUnknown> calibration;
  HRESULT hr = m_scannerModule->GetFOVCalibration(&calibration);
  if (FAILED(hr)) {
    CheckDriverConnectionError(hr);
    RaiseComError(flowScope_, __LINE__, _T("GetFovCalibration"), hr, m_scannerModule);
  }
  CComPtr<DICoMFOVCalibration> fovCalibration;
  hr = calibration.QueryInterface(&fovCalibration);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("QIFovCalibration"), hr);
  }
  CComQIPtr<IStartupConfigKeskD> startup(fovCalibration.p);
  // The start-up interface is optional: a calibration object without it does not make the connect
  // fail.
  if (!startup) return;
  // Both errors raised inside the block are caught below and become the cause of
  // "CannotConvertMeasSettings", so the caller sees one error code for this stage.
  try {
    CComBSTR configuration;
    CComBSTR configurationClass;
    hr = startup->GetStartupConfig(&configuration, &configurationClass);
    if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CannotGetStartupConfig"), hr, startup);
    if (!m_converter.SetDeviceInfoXml(MString::FromBSTR(configuration))) {
      RaiseError(flowScope_, __LINE__, _T("CannotSetCalibrationInfoToConverter"));
    }
  } catch (const MException& error) {
    RaiseError(flowScope_, __LINE__, _T("CannotConvertMeasSettings"), error);
  }
}

// Runs while m_connected is still false, so a failure of either setting makes the whole connect
// fail.
void MScannerControlConnectionKeskDFamily::PostConnectImpl(bool reflectionFilter) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "PostConnectImpl");
  CComPtr<DIScannerModule> module;
  HRESULT hr = m_scannerModule.QueryInterface(&module);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("QueryInterface_DIScannerModule"), hr);
  hr = module->SetReflectionFilterEnabled(reflectionFilter ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("SetReflectionFilterEnabled"), hr, module);
  hr = module->SetImageClipping(IMAGECLIPPING_NONE);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("SetImageClipping"), hr, module);
}

void MScannerControlConnectionKeskDFamily::Disconnect() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "Disconnect");
  // Returns quietly, unlike StopTriggering and PowerOff, so the destructor can call it in any
  // state.
  if (!m_connected) return;
  // Every step runs whatever the earlier ones gave, so that a failing trigger switch still
  // lets the capture run go, the laser off and the sensor disconnect; each failure is traced
  // and dropped in turn, the first first. A step that failed leaves its flag set, so that the
  // next Reset tries it again.
  RunDropped(flowScope_, __LINE__, [&] { StopTriggering(); });
  // Not StopAcquisition, which would first try the trigger again if its flag is still set; a
  // second failure there would keep the capture run from being finished.
  RunDropped(flowScope_, __LINE__, [&] { FinishAcquisition(flowScope_); });
  RunDropped(flowScope_, __LINE__, [&] {
    // Not PowerOff, which refuses while the triggering or acquiring flag is set, as it is after a
    // failed step above.
    SwitchLaser(flowScope_, false);
    m_powered = false;
  });
  bool disconnected = false;
  RunDropped(flowScope_, __LINE__, [&] {
    CComPtr<DICoKeskDControl> control = GetScannerControl();
    const HRESULT hr = control->Disconnect();
    if (FAILED(hr)) {
      CheckDriverConnectionError(hr);
      RaiseComError(flowScope_, __LINE__, _T("Disconnect"), hr, control);
    }
    // Reached only if nothing above raised; RunDropped swallows the error, so this local is how
    // the code below learns the outcome.
    disconnected = true;
  });
  if (!disconnected) return;  // the sensor device is still connected
  m_connectionSettings.Empty();
  m_connected = false;
}

// The order matters: PowerOff refuses while triggering or an acquisition is under way. The first
// failure raises and skips the remaining steps, in contrast to Disconnect.
void MScannerControlConnectionKeskDFamily::Reset() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "Reset");
  StopTriggering();
  StopAcquisition();
  PowerOff();
}

bool MScannerControlConnectionKeskDFamily::IsDriverConnectionOk() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "IsDriverConnectionOk");
  // A broken or unconnected object answers without calling into the service.
  if (m_broken || !m_connected) return false;
  try {
    CComPtr<DICoKeskDControl> control = GetScannerControl();
    VARIANT_BOOL sensorConnected = VARIANT_FALSE;
    // A sensor that merely reports itself as not connected also marks the connection broken, not
    // only a failing call.
    if (FAILED(control->IsConnected(&sensorConnected)) || sensorConnected == VARIANT_FALSE) {
      m_broken = true;
      return false;
    }
  } catch (const MException&) {
    // GetScannerControl has already set m_broken before raising, so only the error itself is
    // dropped here.
    DismissError(flowScope_, __LINE__);
    return false;
  }
  return true;
}

// Only classifies and never raises; callers run it before raising their own error.
void MScannerControlConnectionKeskDFamily::CheckDriverConnectionError(HRESULT hr) {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "CheckDriverConnectionError");
  FLOW_TIMING_POINT(hr, 0);
  // Bits 16 to 26 of an HRESULT are its facility. For example 0x80010108 gives 1, FACILITY_RPC,
  // and counts as broken, while 0x80070005 gives 7, FACILITY_WIN32, and does not.
  const unsigned facility = (static_cast<ULONG>(hr) >> 16) & 0x7FF;
  if (facility == FACILITY_RPC || facility == FACILITY_DISPATCH || facility == FACILITY_ITF) {
    m_broken = true;
  }
  // These codes need their own test because they carry the Win32 facility: 0x800706BA gives 7
  // above and would otherwise pass as an ordinary failure.
  for (HRESULT gone : kServerGoneResults) {
    if (hr == gone) m_broken = true;
  }
}

// Asks the module for the scanner on every call. Failing to get the object or its interface marks
// the connection broken whatever the HRESULT says.
CComPtr<DICoKeskDControl> MScannerControlConnectionKeskDFamily::GetScannerControl() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetScannerControl");
  CComPtr<IUnknown> scanner;
  HRESULT hr = m_scannerModule->GetScanner(&scanner);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetScanner"), hr, m_scannerModule);
  }
  CComPtr<DICoKeskDControl> control;
  hr = scanner.QueryInterface(&control);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetScannerInterface"), hr);
  }
  return control;
}

// Works like GetScannerControl, with the same rule for failures, but ends at the laser-profile
// interface of the scanner object.
CComPtr<DICoKeskDLaserProfiles> MScannerControlConnectionKeskDFamily::GetLaserProfileControl() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetLaserProfileControl");
  CComPtr<IUnknown> scanner;
  HRESULT hr = m_scannerModule->GetScanner(&scanner);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetScanner"), hr, m_scannerModule);
  }
  CComPtr<DICoKeskDLaserProfiles> profiles;
  hr = scanner.QueryInterface(&profiles);
  if (FAILED(hr)) {
    m_broken = true;
    RaiseComError(flowScope_, __LINE__, _T("GetLaserProfilesInterface"), hr);
  }
  return profiles;
}

CComPtr<IUnknown> MScannerControlConnectionKeskDFamily::GetLifetickResponder() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetLifetickResponder");
  // Created on first use and then shared, so later callers get the same object.
  if (m_lifetickResponder) return m_lifetickResponder;
  CLSID clsid = CLSID_NULL;
  HRESULT hr = CLSIDFromProgID(kLifetickResponderProgId, &clsid);
  CComPtr<IUnknown> responder;
  if (SUCCEEDED(hr)) {
    // In-process only, so the responder lives in this process, whereas the control object may come
    // from a separate server.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&responder));
  }
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateLifetickResponder"), hr);
  // Stored only after success, so a failed attempt leaves the member empty and the next call tries
  // again.
  m_lifetickResponder = responder;
  return m_lifetickResponder;
}

CComPtr<IUnknown> MScannerControlConnectionKeskDFamily::GetRawControlInterface() {
  FLOW_METHOD(MScannerControlConnectionKeskDFamily, "GetRawControlInterface");
  // The new smart pointer adds a reference, so the caller's pointer stays valid on its own. What
  // is handed out is the scanner module, not the sensor device.
  return CComPtr<IUnknown>(m_scannerModule.p);
}
