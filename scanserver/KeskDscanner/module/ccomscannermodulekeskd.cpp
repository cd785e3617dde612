/*
 * Builds, wires and takes down the driver's set of COM objects and threads, hands the objects out
 * to clients, and routes events and errors. Initialize creates everything, but the conversion
 * thread starts only in PostConnectInitialize, after the calibration is loaded and a laser is
 * chosen. The event sinks lead back into the module, where they stop capture, configure the
 * powered scanner or signal a settings reload. Thread errors and sensor errors meet in
 * OnSpontaneousError, which fires them to clients. Uninitialize undoes the set-up and can run more
 * than once, since a failed Initialize, a client and FinalRelease each call it.
 */
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/core/exceptionchain.h"
#include "framework/core/flowlog.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mlogfolder.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/module/moduleerrors.h"

using scannermodule::AtBoundary;
using scannermodule::Raise;

// The versioned ProgID comes before the version-independent one. "Free" places the object in the
// multithreaded apartment, where COM calls can arrive on several threads at once.
const platform::ClassRegistration kScannerModuleKeskDRegistration = {
    &CLSID_CoMScannerModuleKeskD,
    u"Quorin.KeskDscanner.ScannerModuleKeskD.3",
    u"Quorin.KeskDscanner.ScannerModuleKeskD",
    u"CoMScannerModuleKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

// One handler serves the whole process. It is built on the first call, which C++ makes thread-safe
// for a local static, and its logger is set again on each call.
MFinalErrorHandler& FinalErrorHandler() {
  static MFinalErrorHandler handler(_T("KeskDScanner"), GetLogFolder());
  handler.SetLogger(&GetDriverLogger());
  return handler;
}

// The serial text of a calibration map as a decimal number: optional leading white space, an
// optional sign, at least one digit, then nothing but blanks, tabs and line feeds.
bool ReadSerial(const MString& text, long long& serial) {
  const std::string narrow(static_cast<const TCHAR*>(text));
  const char* begin = narrow.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  serial = std::strtoll(begin, &end, 10);
  if (end == begin || errno != 0) return false;
  const char* digits = begin;
  while (*digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\r' || *digits == '\v' ||
         *digits == '\f' || *digits == '+' || *digits == '-')
    ++digits;
  if (digits >= end) return false;
  // For "4711 \n" strtoll stops at the blank and strspn covers both remaining characters, so the
  // text is accepted. For "4711x" it covers 0 of 1, so the text is refused.
  return std::strspn(end, " \t\n") == std::strlen(end);
}

}  // namespace

// Each sink maps the dispatch IDs of one event interface to a module method and answers S_OK to
// IDs it does not know. Handlers that can raise a chain run inside AtBoundary, so that the event
// source gets an HRESULT instead of a C++ exception.
CCoMScannerModuleKeskD::CCoMScannerModuleKeskD()
    : m_calibrationSink(DIID__DICoMFOVCalibrationEvents,
                        [this](DISPID id, const std::vector<VARIANT*>&) {
                          if (id == 1) {
                            return AtBoundary(_T("OnCalibrationWillBeChanged"), DIID__DICoMFOVCalibrationEvents,
                                              [this] { OnCalibrationWillBeChanged(); });
                          }
                          if (id == 2) SignalReloadConversionSettings();
                          return S_OK;
                        }),
      m_switchSink(DIID__DSwitchEvents,
                   [this](DISPID id, const std::vector<VARIANT*>& args) {
                     VARIANT_BOOL up = VARIANT_FALSE;
                     // The argument count is tested before args[0] is read, and an event whose
                     // argument does not convert to a boolean is ignored.
                     if (id != 1 || args.size() != 1 || !EventArgBool(args[0], up)) return S_OK;
                     return AtBoundary(_T("OnPowerSwitched"), DIID__DSwitchEvents,
                                       [this, up] { OnPowerSwitched(up); });
                   }),
      m_selectFovSink(DIID__DSelectFOVEvents,
                      [this](DISPID id, const std::vector<VARIANT*>&) {
                        if (id == 1) SignalReloadConversionSettings();
                        return S_OK;
                      }),
      m_errorSink(DIID__DCoKeskDErrorEvents, [this](DISPID id, const std::vector<VARIANT*>& args) {
        if (id == 1 && args.size() == 1) OnSensorError(EventArgBstr(args[0]));
        return S_OK;
      }) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "CCoMScannerModuleKeskD");
  // Both events are auto-reset and start unsignalled: a SetEvent releases one wait, and several
  // signals before that wait count as one.
  m_reloadConversionSettings = CreateEvent(nullptr, FALSE, FALSE, static_cast<LPCSTR>(nullptr));
  m_reloadHardwareSettings = CreateEvent(nullptr, FALSE, FALSE, static_cast<LPCSTR>(nullptr));
  FLOW_CONSTRUCTED();
}

CCoMScannerModuleKeskD::~CCoMScannerModuleKeskD() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "~CCoMScannerModuleKeskD");
  FLOW_DESTROYING();
  // The threads were given the event handles, so they must be gone before the handles are closed
  // below.
  m_conversionThread.reset();
  m_captureThread.reset();
  CloseHandle(m_reloadConversionSettings);
  CloseHandle(m_reloadHardwareSettings);
}

// ---- The current scanner module ----

HRESULT CCoMScannerModuleKeskD::FinalConstruct() {
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMScannerModuleKeskD::FinalConstruct()"),
                     _T("CoMScannerModuleKeskD"), __LINE__);
  const CurrentScannerModule use;
  CCoMScannerModuleKeskD* current = GetInstance(use);
  // Only an initialised module blocks a new one. A module that was created but not initialised, or
  // was uninitialised while something still holds a reference, is replaced as the current one with
  // just a warning.
  if (current != nullptr && current->IsInitialised()) {
    LogDriverRecord(MLogError, _T(__FILE__), __LINE__, _T("CCoMScannerModuleKeskD::FinalConstruct()"),
                    _T("Scanner module already exists"));
    return E_FAIL;
  }
  if (current != nullptr) {
    LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("CCoMScannerModuleKeskD::FinalConstruct()"),
                    _T("Scanner service did not cleanly exit due to a resource leak"));
  }
  CurrentScannerModule::Register(this);
  return S_OK;
}

void CCoMScannerModuleKeskD::FinalRelease() {
  // A client may release the module without calling Uninitialize, so it is run here too. After an
  // earlier call it finds the sinks unadvised and the initialised flag cleared and skips those
  // steps.
  Uninitialize();
  CurrentScannerModule::Unregister(this);
}

CCoMScannerModuleKeskD* CCoMScannerModuleKeskD::GetInstance(const CurrentScannerModule& use) {
  // Only scanner modules make themselves the current one in the driver's process.
  return static_cast<CCoMScannerModuleKeskD*>(use.get());
}

// ---- Lifecycle ----

HRESULT CCoMScannerModuleKeskD::Initialize(LONGLONG) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "Initialize");
  return AtBoundary(_T("Initialize"), IID_DIScannerModule, [this] {
    // This test stands outside the try block: a second Initialize must only fail, not run the
    // Uninitialize below and tear down the working module.
    if (m_initialised) Raise(_T("Initialize"), _T("AlreadyInitialised"));
    try {
      scannermodule::LoadScannerState(m_scannerState);
      m_virtualTemperature = scannermodule::ReadVirtualTemperature();
      CreateContainedObjects();
    } catch (const MException&) {
      // Gives back whatever part of the set was already built. The flag m_initialised is still
      // false here, so the flow dump is skipped and a later Initialize is not refused.
      Uninitialize();
      throw;
    }
    m_initialised = true;
  });
}

// Builds the set in order of dependence: the sensor first, because both switches are given it as
// their server, then the event sinks once their sources exist, and the threads last. An error
// leaves the partial set standing for Initialize to clean up.
void CCoMScannerModuleKeskD::CreateContainedObjects() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "CreateContainedObjects");
  try {
    scannermodule::Create(kKeskDProgId, m_sensor, _T("CreateContainedObjects"), _T("CreateCoKeskD"));
    scannermodule::Query(m_sensor, m_sensorUnknown, _T("CreateContainedObjects"), _T("QueryIUnknown"));
    scannermodule::Query(m_sensor, m_imageGrabber, _T("CreateContainedObjects"), _T("QueryImageGrabber"));
    scannermodule::Create(kTriggerSwitchKeskDProgId, m_triggerSwitch, _T("CreateContainedObjects"), _T("CreateTriggerSwitchKeskD"));
    scannermodule::Check(m_triggerSwitch->put_KeskDServer(m_sensorUnknown), m_triggerSwitch,
                         _T("CreateContainedObjects"), _T("TriggerSwitchPutKeskDServer"));
    scannermodule::Create(kPowerSwitchKeskDProgId, m_powerSwitch, _T("CreateContainedObjects"), _T("CreatePowerSwitchKeskD"));
    scannermodule::Query(m_powerSwitch, m_powerSwitch2, _T("CreateContainedObjects"), _T("QueryPowerSwitchKeskD"));
    scannermodule::Check(m_powerSwitch->put_KeskDServer(m_sensor), m_powerSwitch,
                         _T("CreateContainedObjects"), _T("PowerSwitchPutKeskDServer"));
    scannermodule::Create(kFOVCalibrationKeskDProgId, m_calibration, _T("CreateContainedObjects"), _T("CreateFOVCalibrationKeskD"));
    scannermodule::Create(kFrameCounterKeskDProgId, m_frameCounter, _T("CreateContainedObjects"), _T("CreateFrameCounterKeskD"));
    scannermodule::Create(kSettingsProfileKeskDProgId, m_settingsProfile, _T("CreateContainedObjects"), _T("CreateSettingsProfileKeskD"));
    AdviseSinks();
    // Only constructs the thread; StartAcquisitionLocked starts it. The thread keeps plain
    // pointers to the image buffer and to the module in several interface roles, so it must not
    // outlive the module.
    m_captureThread = std::make_unique<MCaptureThreadKeskD>(m_imageGrabber, &m_imageBuffer,
                                                            m_reloadHardwareSettings, this, this, this);
    if (auto* registry = MDiagnosticsRegistry::GetInstance())
      registry->RegisterObjectName(m_captureThread.get(), _T("Capture thread"));
    // Works on the same image buffer as the capture thread. It stays idle until
    // PostConnectInitialize starts it, because the calibration has no configuration loaded before
    // that.
    m_conversionThread = std::make_unique<MConversionThreadKeskD>(
        &m_imageBuffer, m_calibration, m_reloadConversionSettings, this, this);
    if (auto* registry = MDiagnosticsRegistry::GetInstance())
      registry->RegisterObjectName(m_conversionThread.get(), _T("Conversion thread"));
  } catch (const MException& e) {
    // Puts an entry for this step on top of the caught chain, so the original cause stays readable
    // below it.
    scannermodule::RaiseOver(e, _T("Initialize"), _T("CreateContainedObjects"));
  }
}

// Connects all four sinks or none: when one fails, those already connected are undone in reverse
// order before the error is raised. The calibration object is the source of two of them, through
// different event interfaces.
void CCoMScannerModuleKeskD::AdviseSinks() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "AdviseSinks");
  HRESULT hr = m_calibrationSink.Advise(m_calibration);
  if (FAILED(hr)) Raise(_T("CreateContainedObjects"), _T("AdviseFovEvents"), hr);
  hr = m_switchSink.Advise(m_powerSwitch);
  if (FAILED(hr)) {
    m_calibrationSink.Unadvise();
    Raise(_T("CreateContainedObjects"), _T("AdvisePowerSwitchEvents"), hr);
  }
  hr = m_selectFovSink.Advise(m_calibration);
  if (FAILED(hr)) {
    m_switchSink.Unadvise();
    m_calibrationSink.Unadvise();
    Raise(_T("CreateContainedObjects"), _T("AdviseActivateFovEvents"), hr);
  }
  hr = m_errorSink.Advise(m_sensor);
  if (FAILED(hr)) {
    m_selectFovSink.Unadvise();
    m_switchSink.Unadvise();
    m_calibrationSink.Unadvise();
    Raise(_T("CreateContainedObjects"), _T("AdviseErrorEvents"), hr);
  }
  // Set only after the last Advise, so after a failure UnadviseSinks does nothing and no sink is
  // disconnected twice.
  m_sinksAdvised = true;
}

void CCoMScannerModuleKeskD::UnadviseSinks() {
  if (!m_sinksAdvised) return;
  m_calibrationSink.Unadvise();
  m_switchSink.Unadvise();
  m_selectFovSink.Unadvise();
  m_errorSink.Unadvise();
  m_sinksAdvised = false;
}

void CCoMScannerModuleKeskD::PostConnectInitialize(ULONG sensorSerialNumber) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "PostConnectInitialize");
  MLoggerScope scope(&GetDriverLogger(), _T("CCoMScannerModuleKeskD::PostConnectInitialize"), _T(__FILE__),
                     __LINE__);
  if (!m_calibration) Raise(_T("PostConnectInitialize"), _T("CalibrationNull"));
  CComQIPtr<IFOVCalibrationConfiguration> configuration(m_calibration.p);
  CComQIPtr<IFOVCalibrationAccess> access(m_calibration.p);
  if (!configuration || !access) Raise(_T("PostConnectInitialize"), _T("ToFOVCalibrationKeskD"));
  // The configuration must be loaded before the hardware settings are read, since ActivateLaser
  // and the serial check below both depend on those settings.
  configuration->LoadConfiguration();
  MScannerProperties hardwareSettings;
  access->GetHardwareSettings(hardwareSettings);
  ActivateLaser(hardwareSettings);
  long long serial = 0;
  // Only the low 16 bits of the sensor's number are compared. A sensor number of 135732 (0x21234)
  // is reduced to 4660 (0x1234) and so matches a map with serial "4660". A serial that is not a
  // number skips the check, and a mismatch is logged without stopping the connection.
  if (ReadSerial(hardwareSettings.GetSerial(), serial) && serial != static_cast<long long>(sensorSerialNumber & 0xFFFF)) {
    MString message;
    message.Format(_T("Warning: possible calibration map / scanner mismatch: %u / %u"),
                   static_cast<unsigned>(serial), static_cast<unsigned>(sensorSerialNumber & 0xFFFF));
    LogDriverRecord(MLogError, _T(__FILE__), __LINE__, _T("CCoMScannerModuleKeskD::PostConnectInitialize"),
                    message);
  }
  // Comes last, when calibration and laser are in place. The IsActive test keeps a second
  // connection from starting a running thread again.
  if (m_conversionThread && !m_conversionThread->IsActive()) m_conversionThread->Start();
}

// Shuts down in a fixed order: state file, capture thread, conversion thread, sinks, objects. The
// first three steps each have their own try block, so that a failed save, for example, cannot
// leave the threads running. The result is S_OK even when a step failed; such failures only reach
// the flow log.
HRESULT CCoMScannerModuleKeskD::Uninitialize() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "Uninitialize");
  try {
    scannermodule::SaveScannerStateToFile(m_scannerState);
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  try {
    if (m_captureThread) {
      // Capture stops before conversion, so nothing fills the shared image buffer once its reader
      // has stopped. The event fires whenever a capture thread exists, even if it was not running.
      m_captureThread->Stop();
      FireCaptureStopped();
    }
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  try {
    if (m_conversionThread) m_conversionThread->Stop();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  // Sinks go before the objects, so that no event comes in from an object while the module is
  // letting go of it.
  UnadviseSinks();
  ReleaseContainedObjects();
  if (MFlowLoggerImplementation* flow = MKLoggerAdapter::GetFlowLoggerImplementation())
    flow->LinkModuleLogger(nullptr);
  // Only a module that got through Initialize dumps the flow log, and clearing the flag first
  // limits that to one dump per initialisation.
  if (m_initialised) {
    m_initialised = false;
    scannermodule::DumpFlowOnExit();
  }
  return S_OK;
}

void CCoMScannerModuleKeskD::ReleaseContainedObjects() {
  // Releasing an empty CComPtr does nothing, so this also works for a set that was only partly
  // built or was released before.
  m_sensor.Release();
  m_imageGrabber.Release();
  m_powerSwitch.Release();
  m_laser.Release();
  m_powerSwitch2.Release();
  m_triggerSwitch.Release();
  m_frameCounter.Release();
  m_settingsProfile.Release();
}

// ---- Accessors ----

template <class Q>
HRESULT CCoMScannerModuleKeskD::HandOut(IUnknown* member, Q** out, const TCHAR* operation,
                                        const TCHAR* queryError, const IID& iid) {
  // Shared body of the accessors. The result is cleared first, so the caller sees null on failure,
  // and QueryInterface adds the reference the caller must release. A member that does not exist
  // yet is reported like a failed query, with E_NOINTERFACE.
  return AtBoundary(operation, iid, [&] {
    if (out == nullptr) Raise(operation, _T("ArgumentNull"));
    *out = nullptr;
    const HRESULT hr = member != nullptr ? member->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out))
                                         : E_NOINTERFACE;
    if (FAILED(hr)) Raise(operation, queryError, hr);
  });
}

HRESULT CCoMScannerModuleKeskD::GetScanner(IUnknown** scanner) {
  const HRESULT hr = HandOut(m_sensor, scanner, _T("GetScanner"), _T("QueryInterface"), IID_DICoMScannerModuleKeskD);
  // A null argument has already been recorded as ArgumentNull by HandOut; the return value is then
  // fixed to E_POINTER.
  return scanner == nullptr ? E_POINTER : hr;
}

HRESULT CCoMScannerModuleKeskD::GetLaser(IUnknown** laser) {
  // The laser exists only after ActivateLaser, that is after a sensor connected, so its absence
  // gets an error name of its own. A null argument passes this test and is reported by HandOut.
  if (laser != nullptr && !m_laser) {
    return AtBoundary(_T("GetLaser"), IID_DICoMScannerModuleKeskD,
                      [] { Raise(_T("GetLaser"), _T("NotInitialised")); });
  }
  const HRESULT hr = HandOut(m_laser, laser, _T("GetLaser"), _T("QueryInterface"), IID_DICoMScannerModuleKeskD);
  return laser == nullptr ? E_POINTER : hr;
}

HRESULT CCoMScannerModuleKeskD::GetPowerSwitch(IUnknown** powerSwitch) {
  return HandOut(m_powerSwitch2, powerSwitch, _T("GetPowerSwitch"), _T("QueryIUnknown"), IID_DICoMScannerModuleKeskD);
}

HRESULT CCoMScannerModuleKeskD::GetFOVCalibration(IUnknown** calibration) {
  return HandOut(m_calibration, calibration, _T("GetFOVCalibration"), _T("QueryIUnknown"), IID_DICoMScannerModuleKeskD);
}

HRESULT CCoMScannerModuleKeskD::GetFrameCounter(IUnknown** counter) {
  return HandOut(m_frameCounter, counter, _T("GetFrameCounter"), _T("QueryIUnknown"), IID_DICoMScannerModuleKeskD);
}

HRESULT CCoMScannerModuleKeskD::GetProfiles(DICoMSettingsProfile** profiles) {
  return HandOut(m_settingsProfile, profiles, _T("GetProfiles"), _T("QueryIUnknown"), IID_DICoMScannerModuleKeskD);
}

HRESULT CCoMScannerModuleKeskD::GetTriggerSwitch(IUnknown** triggerSwitch) {
  return HandOut(m_triggerSwitch, triggerSwitch, _T("GetTriggerSwitch"), _T("QueryIUnknown"), IID_DIScannerModule);
}

HRESULT CCoMScannerModuleKeskD::GetCalibration(IUnknown** calibration) {
  // Hands out the same object as GetFOVCalibration; only the operation name and the interface
  // given for the error differ.
  return HandOut(m_calibration, calibration, _T("GetCalibration"), _T("QueryIUnknown"), IID_DIScannerModule);
}

// ---- Events and errors ----

void CCoMScannerModuleKeskD::FireReflectionFilterEnabled(VARIANT_BOOL enabled) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BOOL;
  arg.boolVal = enabled;
  IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DFilterEvents>::FireDispatch(
      DISPID_OnReflectionFilterEnabled, {arg});
}

void CCoMScannerModuleKeskD::FireCaptureStopped() {
  IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DImageCaptureEvents>::FireDispatch(1, {});
}

// Called for errors that have no waiting caller. The final error handler gets the error first, so
// it is dealt with there even if no client listens; after that the chain is written as a text
// document and fired to the clients.
void CCoMScannerModuleKeskD::OnSpontaneousError(const MException& exception) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "OnSpontaneousError");
  FinalErrorHandler().OnSpontaneousError(exception);
  MString document;
  WriteExceptionChain(exception, document);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = document.AllocSysString();
  IConnectionPointImpl<CCoMScannerModuleKeskD, &DIID__DIAsynchronousErrorSource>::FireDispatch(
      DISPID_OnSpontaneousError, {arg});
  // The string allocated for the event still belongs to this method after firing, because
  // receivers of an input argument do not free it.
  VariantClear(&arg);
}

void CCoMScannerModuleKeskD::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FinalErrorHandler().OnUnhandledException(exception);
}

// The sensor sends its error as text. It is read back into a chain, so that clients get sensor
// errors in the same form as errors of the module's threads.
void CCoMScannerModuleKeskD::OnSensorError(BSTR serialisedException) {
  MException chain;
  ReadExceptionChain(MString::FromBSTR(serialisedException), chain);
  OnSpontaneousError(chain);
}

// ---- Core ----

void CCoMScannerModuleKeskD::SignalReloadConversionSettings() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SignalReloadConversionSettings");
  // Besides the calibration events, StopAcquisition also comes through here. The call only sets
  // the event and does not wait for the reload.
  SetEvent(m_reloadConversionSettings);
}

void CCoMScannerModuleKeskD::SignalReloadHardwareSettings() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SignalReloadHardwareSettings");
  SetEvent(m_reloadHardwareSettings);
}

namespace {

// The channel of a mask: the lowest of bits 0 to 2 set, -1 for none.
int ChannelOf(LONG mask) {
  // Mask 6 (binary 110) gives 1 because bit 0 is clear, 7 gives 0, and 8 gives -1 because bit 3 is
  // not looked at.
  for (int channel = 0; channel < 3; ++channel) {
    if ((mask & (1 << channel)) != 0) return channel;
  }
  return -1;
}

}  // namespace

void CCoMScannerModuleKeskD::SetLaserIntensityState(LONG intensity, LONG channelMask) {
  const int channel = ChannelOf(channelMask);
  // A mask without a channel is dropped silently. The test also protects the cast, which would
  // turn -1 into a huge channel number.
  if (channel >= 0) m_scannerState.SetLaserIntensity(static_cast<unsigned>(channel), intensity);
}

void CCoMScannerModuleKeskD::SetExposureTimeState(USHORT integrationLines, LONG channelMask) {
  const int channel = ChannelOf(channelMask);
  if (channel >= 0) m_scannerState.SetExposureTime(static_cast<unsigned>(channel), integrationLines);
}

void CCoMScannerModuleKeskD::SetDLPCEnabledState(bool enabled) { m_scannerState.SetDLPCEnabled(enabled); }

bool CCoMScannerModuleKeskD::SetChannelModeState(LONG channelMask) {
  // Accepts one single channel or all three. Pairs such as 3 (channels 0 and 1) and the empty mask
  // 0 are refused.
  if (channelMask != 1 && channelMask != 2 && channelMask != 4 && channelMask != 7) return false;
  m_scannerState.SetChannelModeMask(channelMask);
  return true;
}

// Does not report errors: if the sensor is missing, lacks an interface or leaves the value
// unwritten, the result is DLPC off and 1 integration line.
void CCoMScannerModuleKeskD::GetDLPCEnabledAndIntegrationLines(bool& dlpc, int& integrationLines) {
  dlpc = false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  CComQIPtr<DICoKeskDstsDLPControl> dlpControl(m_sensor.p);
  if (dlpControl) dlpControl->GetDLPCEnabled(&enabled);
  // VARIANT_TRUE is -1, so only that exact value counts as enabled; a plain 1 would read as off.
  dlpc = enabled == VARIANT_TRUE;
  USHORT lines = 1;
  CComQIPtr<DICoKeskDstsCapture> capture(m_sensor.p);
  if (capture) capture->GetIntegrationLines(&lines);
  integrationLines = lines;
}
