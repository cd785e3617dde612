/*
 * Drives the arm from connection to measurement: it takes the arm lock, loads and connects WinRDS,
 * identifies the model and checks its firmware, then checks and stores the settings for each
 * measurement. State objects made in the constructor represent the driver states. Samples arrive
 * through OnCycleSamplingTool and are kept as the current one, while button events go to the
 * client or, for tactile points, to the cycle consumer. The probe operations work directly on
 * WinRDS and keep the stored probe settings in step. Separate locks guard the sample, the
 * measurement with its consumer, and the probe settings.
 */
#include "localisers/QuorinCimcoreDriver/mcimcoredriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "framework/driverfw/mdevicedriverparameters.h"
#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"
#include "localisers/QuorinCimcoreDriver/mcimcoredriverstates.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"

FLOW_CLASS(MCimcoreDriver);

namespace WinRds = Cimcore::WinRds;

namespace {

constexpr UINT kDescriptionId = 1000;
constexpr UINT kUnsupportedModelId = 1007;
constexpr int kButtonCount = 3;

// The six models, also the supported devices, in this order.
constexpr const TCHAR* kModels[] = {_T("Infinite (6)"),     _T("Infinite (7)"),
                                    _T("Infinite 2.0 (6)"), _T("Infinite 2.0 (7)"),
                                    _T("Arvo II (6)"),      _T("Arvo II (7)")};

// The length is bounded by size, so a field filled to its last byte without a terminator is not
// read past its end.
MString Text(const char* text, std::size_t size) {
  return MString(
      platform::ToTString<TCHAR>(std::string_view(text, strnlen(text, size))).c_str());
}

// Joins three numbers with dots: {5, 1, 2} gives "5.1.2".
MString Triple(const std::uint32_t* v) {
  MString text;
  text.Format(_T("%u.%u.%u"), v[0], v[1], v[2]);
  return text;
}

// Failing to get the text must not hide the error being raised, so the result is then empty.
MString WinRdsText() {
  try {
    return WinRds::GetErrorMessageText();
  } catch (const MException&) {
    return MString();
  }
}

// Does not return, so the callers can go straight on after testing a result for 0. The scope
// supplies the method name shown in the error.
[[noreturn]] void RaiseWinRds(const MFlowTraceScope& scope, const TCHAR* error) {
  FlowLogError(RootError, error, __LINE__, scope);
  MError raised(kCimcoreDriverClass, scope.GetMethodName(), error);
  raised.AddParameter(_T("errorMessage"), WinRdsText());
  ThrowException(MException(raised));
}

// A frequency as the error shows it: plus one half, truncated.
MString Rounded(double value) {
  MString text;
  // The bound keeps the value within a 32-bit long; larger and non-finite values are printed as
  // they are. So 99.5 gives "100" and 99.4 gives "99".
  if (std::isfinite(value) && std::abs(value) < 2e9) {
    text.Format(_T("%ld"), static_cast<long>(value + 0.5));
  } else {
    text.Format(_T("%g"), value);
  }
  return text;
}

}  // namespace

// Picks the model from single characters of the serial number. "5100scn" has 5 and 1 in front,
// "sc" at 4 and 5 and "n" at 6, which gives kModels[5] with a minimum run code of 6. Without "sc"
// the "n" is looked for at 4, so "5100n" gives kModels[4]. The comparisons are case-sensitive.
MCimcoreArmModel CimcoreArmModel(const MString& serial) {
  // Positions past the end read as 0, so a short or empty serial number matches no model and needs
  // no length check.
  const auto at = [&](int i) { return i < serial.GetLength() ? serial.GetAt(i) : TCHAR(0); };
  const bool sc = at(4) == _T('s') && at(5) == _T('c');
  if (at(0) == _T('5') && at(1) == _T('0')) {
    return sc ? MCimcoreArmModel{kModels[1], 1001, 85} : MCimcoreArmModel{kModels[0], 1002, 85};
  }
  if (at(0) == _T('5') && at(1) == _T('1')) {
    if (sc) {
      return at(6) == _T('n') ? MCimcoreArmModel{kModels[5], 1005, 6}
                              : MCimcoreArmModel{kModels[3], 1003, 6};
    }
    return at(4) == _T('n') ? MCimcoreArmModel{kModels[4], 1006, 6}
                            : MCimcoreArmModel{kModels[2], 1004, 6};
  }
  // An unknown serial number is no error here: the model code is empty and the minimum run code 0.
  return MCimcoreArmModel{_T(""), kUnsupportedModelId, 0};
}

MCimcoreDriver::MCimcoreDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                               IThreadErrorHandler* finalErrorHandler)
    : MDeviceDriver(eventSender, comIdentity, finalErrorHandler), m_armLock(kCimcoreArmLockName) {
  FLOW_METHOD(MCimcoreDriver, "MCimcoreDriver");
  using S = DeviceDriverState;
  SetStateObject(S::Disconnected, std::make_unique<MCimcoreDriverStateDisconnected>(this));
  SetStateObject(S::Idle, std::make_unique<MCimcoreDriverStateIdle>(this));
  SetStateObject(S::Busy, std::make_unique<MCimcoreDriverStateBusy>(this));
  SetStateObject(S::Ready, std::make_unique<MCimcoreDriverStateRunning>(this));
  SetStateObject(S::Interrupted, std::make_unique<MCimcoreDriverStateInterrupted>(this));
  SetStateObject(S::Error, std::make_unique<MCimcoreDriverStateError>(this));
  // The folder of the settings files, which the file operations do not make.
  const MString folder = MCimcoreStaticSettings::GetDefaultSettingsFolder();
  // The error code overload does not throw for file system errors, so a folder that cannot be made
  // does not by itself stop construction.
  std::error_code ignored;
  std::filesystem::create_directories(
      platform::MapPath(platform::ToTString<char16_t>(
          std::basic_string_view<TCHAR>(folder, folder.GetLength()))),
      ignored);
  m_static.ReadOrGenerateFileWithDefaultsIfNotExist(MCimcoreStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
  GatherDriverProperties();
  // The consumer is set before the helper starts, so the first events already have a receiver.
  m_buttons.SetConsumer(this);
  if (!m_buttons.Start(kButtonCount)) FLOW_THROW_ERROR("CreateButtonStateHelper");
  m_sample = MCycleSamplingTool();
  FLOW_CONSTRUCTED();
}

MCimcoreDriver::~MCimcoreDriver() {
  FLOW_METHOD(MCimcoreDriver, "~MCimcoreDriver");
  FLOW_DESTROYING();
  // Shutdown comes first, while the button helper and the lock are still there. The helper then
  // loses its consumer before it stops, so that no event reaches an object being destroyed.
  Shutdown(true);
  m_buttons.SetConsumer(nullptr);
  m_buttons.Stop();
  if (m_armLock.IsHeld()) {
    // The library is closed while the arm lock is still held, so another user of the lock cannot
    // take the arm before that.
    WinRds::CloseWinRds();
    m_armLock.Unlock();
  }
}

int MCimcoreDriver::SetLocale(const TCHAR* locale) {
  FLOW_METHOD(MCimcoreDriver, "SetLocale");
  try {
    // A language that WinRDS does not accept is no reason to fail: the driver's own texts still
    // change, and the base class gives the result.
    WinRds::SetLanguage(locale);
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  return MDeviceDriver::SetLocale(locale);
}

void MCimcoreDriver::CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                                         IUnknown* clientConsumer) {
  // Without a client consumer the output pointer is left as it was.
  if (!clientConsumer) return;
  clientConsumer->AddRef();  // the wrapper takes a reference over
  consumer = std::make_unique<MCycleConsumerSamplingToolWrapper>(clientConsumer);
}

// Returns a copy that the caller owns, so a later gathering does not change it.
std::unique_ptr<MCommonDriverProperties> MCimcoreDriver::GetDriverProperties() {
  return std::make_unique<MCimcoreDriverProperties>(m_driverProperties);
}

std::unique_ptr<MCommonDeviceProperties> MCimcoreDriver::GetDeviceProperties() {
  // Before a connection and after DisconnectFromDevice there is nothing to copy, and the caller
  // gets default properties in place of null.
  if (!m_deviceProperties) return std::make_unique<MCimcoreDeviceProperties>();
  return std::make_unique<MCimcoreDeviceProperties>(*m_deviceProperties);
}

// Called from the measuring side while clients read through GetCurrentSample. Both copy under
// m_sampleLock, so a reader cannot see half of a new position.
void MCimcoreDriver::OnCycleSamplingTool(const MCycleSamplingTool& sample) {
  std::lock_guard lock(m_sampleLock);
  m_sample = sample;
}

MCycleSamplingTool MCimcoreDriver::GetCurrentSample() {
  std::lock_guard lock(m_sampleLock);
  return m_sample;
}

void MCimcoreDriver::OnButtonEvent(const MCimcoreButtons::MButtonEvent& event) {
  {
    // Held during the consumer call as well, so DisableDevice cannot take the consumer away in the
    // middle of it.
    std::lock_guard lock(m_measurementLock);
    // In a tactile measurement a short press and release of button 0 is the measuring point. It is
    // consumed here and not sent as a button event, even if there is no consumer.
    if (m_measurement && !m_measurement->Scanning && m_measurement->Triggering &&
        event.type == ButtonEvent_ShortUp && event.button == 0) {
      // A tactile point: the position at the press.
      if (!m_consumer) return;
      try {
        m_consumer->OnCycleSamplingTool(event.sample);
      } catch (const MException& error) {
        try {
          OnBenignAsynchronousError(error);
        } catch (const MException&) {  // the processor has stopped: the error was sent
        }
      }
      return;
    }
  }
  // The lock is released by now, so a slow receiver does not hold up InitialiseDevice or
  // DisableDevice.
  GetEventSender()->SendButtonEvent(event.button, event.type);
}

void MCimcoreDriver::ConnectToDevice(IStateChangeParameters* parameters) {
  FLOW_METHOD(MCimcoreDriver, "ConnectToDevice");
  // A lock still held from an earlier attempt is kept, so connecting can be tried again.
  // DisconnectFromDevice gives it back.
  if (!m_armLock.IsHeld() && !m_armLock.Lock()) FLOW_THROW_ERROR("DriverInUse");
  // Null parameters reuse the settings of an earlier call. After a disconnect there are none, and
  // the next test raises NoConnectionSettings.
  if (parameters) ParseConnectionSettings(parameters);
  if (!m_connection) FLOW_THROW_ERROR("NoConnectionSettings");
  if (!WinRds::IsLoaded()) {
    WinRds::InitialiseWinRds(m_connection->WinRdsCommandSet);
    // Repeated because the WinRDS versions can be read only once the library is loaded.
    GatherDriverProperties();
  }
  // An existing connection is closed first, so InitializeAndConnect starts from a disconnected
  // library.
  if (WinRds::IsConnectionEstablished()) WinRds::Disconnect();
  // Must come before SetToolSelectionEnabled below, which sends these probe settings to the arm.
  ReadProbeSettings();
  if (WinRds::InitializeAndConnect(1) == 0) RaiseWinRds(flowScope_, _T("RdsInitializeAndConnect"));
  if (WinRds::ResetArm(0, 0, 0) == 0) RaiseWinRds(flowScope_, _T("RdsResetArm"));
  if (WinRds::SetCommunicationTimeout(0.0) == 0) {
    RaiseWinRds(flowScope_, _T("RdsSetCommunicationTimeout"));
  }
  // Fills m_armModel and m_deviceProperties, which the firmware test reads next.
  GatherDeviceProperties();
  if (m_connection->WinRdsCommandSet == 7) {
    const MCimcoreArmModel& model = m_armModel;
    // With a minimum of 85, run code 85 passes and 84 is refused. The test applies to command set
    // 7 only, and the error names both numbers.
    if (m_deviceProperties->runCodeVersion < model.minimumRunCode) {
      FlowLogError(RootError, _T("FirmwareUpgradeRequired"), __LINE__, flowScope_);
      MError error(kCimcoreDriverClass, _T("ConnectToDevice"), _T("FirmwareUpgradeRequired"));
      error.AddParameter(_T("found"), m_deviceProperties->runCodeVersion);
      error.AddParameter(_T("required"), model.minimumRunCode);
      ThrowException(MException(error));
    }
    SetToolSelectionEnabled(true);
  }
}

void MCimcoreDriver::DisconnectFromDevice() {
  FLOW_METHOD(MCimcoreDriver, "DisconnectFromDevice");
  // Without the lock there is no connection to end, so a second call does nothing.
  if (!m_armLock.IsHeld()) return;
  m_deviceProperties.reset();
  if (WinRds::IsLoaded()) {
    // Failures of this step and of the saving below are dismissed, so that they do not keep the
    // arm lock from being released.
    try {
      WinRds::Disconnect();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  }
  // Must be cleared, because SetToolSelectionEnabled returns early when the value is unchanged and
  // the next connection would not send its probe settings.
  m_toolSelection = false;
  try {
    // Saves the probe number and autodetection as last changed during the connection; the next
    // ConnectToDevice reads them back.
    WriteProbeSettings();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
  m_connection.reset();
  m_armLock.Unlock();
}

void MCimcoreDriver::ParseConnectionSettings(IStateChangeParameters* parameters) {
  FLOW_METHOD(MCimcoreDriver, "ParseConnectionSettings");
  auto* connection = dynamic_cast<MDeviceDriverConnectionParameters*>(parameters);
  // The cast gives null for null parameters and for those of another kind, and both are refused.
  if (!connection) FLOW_THROW_ERROR("InvalidParameters");
  MCimcoreConnectionSettings settings;
  // Read into a local object, so a failed read leaves the previous connection and button settings
  // untouched.
  if (!settings.ReadXML(connection->GetSettings(), MCimcoreConnectionSettings::kGroup)) {
    FLOW_THROW_ERROR("ReadFailed");
  }
  m_buttons.SetSettings(settings.ButtonsSettings);
  m_connection = settings;
}

void MCimcoreDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  FLOW_METHOD(MCimcoreDriver, "ParseMeasurementSettings");
  auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  if (!measurement) FLOW_THROW_ERROR("InvalidParameters");
  MCimcoreMeasurementSettings settings(false, false);
  if (!settings.ReadXML(measurement->GetSettings(), MCimcoreMeasurementSettings::kGroup)) {
    FLOW_THROW_ERROR("ReadFailed");
  }
  const MCimcoreTriggeringSettings& triggering = m_static.Triggering;
  // The trigger polarity comes from the driver's static settings and overrides whatever the
  // measurement settings contained.
  settings.TriggerActiveState = triggering.TriggerActiveState;
  const double frequency = measurement->GetExpectedTriggerFrequency();
  settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
  // Ownership passes to this method, so if the frequency is refused below, the consumer is
  // released with the local pointer.
  std::unique_ptr<ICycleConsumerSamplingTool> consumer = measurement->DetachCycleConsumer();
  // Checked for triggered scans only, with both limits included. With limits of 10 and 200, a
  // frequency of 200 passes, while 200.5 is refused and shown as "201". NaN, infinity, zero and
  // negative values are refused whatever the limits are.
  if (settings.Scanning && settings.Triggering &&
      !(std::isfinite(frequency) && frequency > 0.0 &&
        frequency >= triggering.MinTriggerFrequency &&
        frequency <= triggering.MaxTriggerFrequency)) {
    FlowLogError(RootError, _T("TriggerFrequencyNotSupported"), __LINE__, flowScope_);
    MError error(kCimcoreDriverClass, _T("ParseMeasurementSettings"),
                 _T("TriggerFrequencyNotSupported"));
    error.AddParameter(_T("expectedTriggerFrequency"), Rounded(frequency));
    error.AddParameter(_T("minimumTriggerFrequency"), Rounded(triggering.MinTriggerFrequency));
    error.AddParameter(_T("maximumTriggerFrequency"), Rounded(triggering.MaxTriggerFrequency));
    ThrowException(MException(error));
  }
  // Tells the caller the accepted range. It is reached only after the check, so refused parameters
  // do not receive it.
  measurement->SetTriggerFrequencyRange(triggering.MinTriggerFrequency,
                                        triggering.MaxTriggerFrequency,
                                        triggering.MaxReconstructedPositions);
  // Settings and consumer change together under the lock, so OnButtonEvent cannot pair new
  // settings with an old consumer.
  std::lock_guard lock(m_measurementLock);
  m_measurement = settings;
  m_consumer = std::move(consumer);
}

void MCimcoreDriver::DisableDevice() {
  FLOW_METHOD(MCimcoreDriver, "ReleaseMeasurement");
  // Declared outside the locked block so that the consumer is destroyed after the lock is
  // released. Its release may call into the client, which should not happen under
  // m_measurementLock.
  std::unique_ptr<ICycleConsumerSamplingTool> consumer;
  {
    std::lock_guard lock(m_measurementLock);
    consumer = std::move(m_consumer);
    m_measurement.reset();
  }
}

void MCimcoreDriver::GatherDriverProperties() {
  FLOW_METHOD(MCimcoreDriver, "GatherDriverProperties");
  MString path;
  // The module path is needed to read the file version. Failing at either raises an error, unlike
  // a missing description.
  if (!GetModuleFilePath(MLocalisationHelper::GetCurrentModule(), path)) {
    FLOW_THROW_ERROR("GetModuleFileName");
  }
  MCimcoreDriverProperties properties;
  try {
    properties.description = MResourceLocale::LoadStringResource(kDescriptionId);
  } catch (const MException&) {
    FLOW_DISMISSED();  // the description stays empty
  }
  if (!GetFileVersionString(path, properties.driverVersion)) FLOW_THROW_ERROR("GetFileVersion");
  // Before the library is loaded the version fields keep their defaults; ConnectToDevice calls
  // this method again after loading.
  if (WinRds::IsLoaded()) {
    WinRds::VersionExRecord record{};
    WinRds::GetVersionEx(&record);
    properties.winRdsVersion = Triple(record.version);
    properties.winRdsBuild = Text(record.build, sizeof record.build);
    properties.winRdsBeta = record.beta == 1;
    properties.rxxcVersion = Triple(record.rxxc);
    properties.xdatVersion = Triple(record.xdat);
  }
  for (const TCHAR* model : kModels) properties.supportedDevices.Add(MString(model));
  // Stored in one step at the end, so an error on the way leaves the earlier properties complete.
  m_driverProperties = properties;
}

void MCimcoreDriver::GatherDeviceProperties() {
  FLOW_METHOD(MCimcoreDriver, "GatherDeviceProperties");
  MCimcoreDeviceProperties device;
  char serial[64] = {};
  if (WinRds::GetArmSerialNumber(serial, sizeof serial) == 0) {
    RaiseWinRds(flowScope_, _T("RdsGetArmSerialNumber"));
  }
  const MString serialText = Text(serial, sizeof serial);
  // The serial number makes the identity differ from arm to arm: serial "5100n" gives
  // "Cimcore_5100n".
  device.configurationIdentity = MString(_T("Cimcore_")) + serialText;
  const MCimcoreArmModel model = CimcoreArmModel(serialText);
  m_armModel = model;
  device.type = model.code;
  try {
    device.displayName = MResourceLocale::LoadStringResource(static_cast<int>(model.displayNameId));
  } catch (const MException&) {
    FLOW_DISMISSED();
    // Without the text resource the model code serves as the name.
    device.displayName = model.code;
  }
  WinRds::ArmDetailsRecord details{};
  if (WinRds::GetArmDetails(&details) == 0) RaiseWinRds(flowScope_, _T("RDS_GetArmDetails"));
  // The lowest of the four run codes counts, because one outdated part is enough to fail the
  // firmware test: 86, 85, 90 and 87 give 85.
  device.runCodeVersion = *std::min_element(details.runCode, details.runCode + 4);
  device.usbFirmwareVersion = details.usbFirmware;
  m_deviceProperties = device;
}

// A missing file is created with default values, so a first start does not fail for lack of one.
// Other errors are wrapped, with the cause kept.
void MCimcoreDriver::ReadProbeSettings() {
  FLOW_METHOD(MCimcoreDriver, "ReadProbeSettings");
  try {
    std::lock_guard lock(m_probeLock);
    m_probe.ReadOrGenerateFileWithDefaultsIfNotExist(MCimcoreProbeSettings::GetDefaultFilePath(),
                                                     nullptr);
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "Failed to read probe settings");
  }
}

void MCimcoreDriver::WriteProbeSettings() {
  FLOW_METHOD(MCimcoreDriver, "WriteProbeSettings");
  try {
    std::lock_guard lock(m_probeLock);
    m_probe.WriteToFile(MCimcoreProbeSettings::GetDefaultFilePath());
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "Failed to write probe settings");
  }
}

// Guards the probe operations that change the arm or open a dialog. The method name is passed in
// so that the error names the operation the caller asked for.
void MCimcoreDriver::RequireIdleOrBusy(const TCHAR* method) const {
  // The cast is needed because GetState is called here from a const method.
  const DeviceDriverState state = const_cast<MCimcoreDriver*>(this)->GetState();
  if (state != DeviceDriverState::Idle && state != DeviceDriverState::Busy) {
    ThrowError(kCimcoreDriverClass, method, _T("NotAvailableInCurrentState"));
  }
}

// --- The probe operations ------------------------------------------------------------------

void MCimcoreDriver::SetToolSelectionEnabled(bool enabled) {
  FLOW_METHOD(MCimcoreDriver, "SetToolSelectionEnabled");
  if (enabled == m_toolSelection) return;
  if (enabled) {
    bool autodetect;
    LONG number;
    {
      // The settings are copied out, so m_probeLock is not held during the WinRDS calls.
      std::lock_guard lock(m_probeLock);
      autodetect = m_probe.AutodetectProbe;
      number = m_probe.ManualProbeNumber;
    }
    WinRds::SetProbeAutoDetect(autodetect ? 1 : 0);
    // A number is sent only with autodetection off. With stored number 3 and autodetection on,
    // WinRDS gets only the switch.
    if (!autodetect) WinRds::SetProbeNumber(number);
  } else {
    // Switching the selection off also puts the arm on probe 0, but leaves the stored choice
    // alone, so enabling it again restores that choice.
    WinRds::SetProbeAutoDetect(0);
    WinRds::SetProbeNumber(0);
  }
  m_toolSelection = enabled;
  if (WinRds::ValidateCurrentProbe() == 0) RaiseWinRds(flowScope_, _T("RdsValidateCurrentProbe"));
}

void MCimcoreDriver::GetProbeInfo(ProbeInfo& info) {
  FLOW_METHOD(MCimcoreDriver, "GetProbeInfo");
  // The current probe is validated before its data is read, as in the other operations that depend
  // on it.
  if (WinRds::ValidateCurrentProbe() == 0) RaiseWinRds(flowScope_, _T("RdsValidateCurrentProbe"));
  WinRds::ProbeRecord probe{};
  if (WinRds::GetProbeData(&probe) == 0) RaiseWinRds(flowScope_, _T("RdsGetProbeData"));
  // Copies as many bytes as info.name holds, so probe.name must be at least that long. No
  // terminator is added.
  std::memcpy(info.name, probe.name, sizeof info.name);
  info.type = probe.type;
  info.probeCode = probe.probeCode;
  info.probeDiameter = probe.probeDiameter;
  info.beamDiameter = probe.beamDiameter;
  info.ballInnerComp = probe.ballInnerComp;
  info.ballOuterComp = probe.ballOuterComp;
}

void MCimcoreDriver::SetProbeAutodetection(bool enable) {
  FLOW_METHOD(MCimcoreDriver, "SetProbeAutodetection");
  RequireIdleOrBusy(_T("SetProbeAutodetection"));
  WinRds::SetProbeAutoDetect(enable ? 1 : 0);
  {
    std::lock_guard lock(m_probeLock);
    m_probe.AutodetectProbe = enable;
  }
  // Switching it off keeps the stored number. Switching it on looks up the detected probe and
  // stores that number, so turning autodetection off later starts from the probe last found.
  if (!enable) return;
  if (WinRds::ValidateCurrentProbe() == 0) RaiseWinRds(flowScope_, _T("RdsValidateCurrentProbe"));
  const LONG detected = WinRds::GetProbeNumber();
  std::lock_guard lock(m_probeLock);
  m_probe.ManualProbeNumber = detected;
}

void MCimcoreDriver::SetManualProbeNumber(LONG number) {
  FLOW_METHOD(MCimcoreDriver, "SetManualProbeNumber");
  RequireIdleOrBusy(_T("SetManualProbeNumber"));
  {
    std::lock_guard lock(m_probeLock);
    // While autodetection is on, a manual number is ignored without an error: the arm and the
    // stored number stay as they are.
    if (m_probe.AutodetectProbe) return;
  }
  WinRds::SetProbeNumber(number);
  {
    std::lock_guard lock(m_probeLock);
    // Stored before the validation, so the number is kept even if the probe then proves invalid
    // and the error is raised.
    m_probe.ManualProbeNumber = number;
  }
  if (WinRds::ValidateCurrentProbe() == 0) RaiseWinRds(flowScope_, _T("RdsValidateCurrentProbe"));
}

void MCimcoreDriver::CalibrateActiveProbe(HWND parent) {
  FLOW_METHOD(MCimcoreDriver, "CalibrateActiveProbe");
  RequireIdleOrBusy(_T("CalibrateActiveProbe"));
  // A result of 0 is raised as an error with the text from WinRDS. The parent window is passed on
  // to the library.
  if (WinRds::PointProbeCalibration(parent) == 0) {
    RaiseWinRds(flowScope_, _T("RdsPointProbeCalibration"));
  }
}

void MCimcoreDriver::EditProfileSettings(HWND parent) {
  FLOW_METHOD(MCimcoreDriver, "EditProfileSettings");
  RequireIdleOrBusy(_T("EditProfileSettings"));
  if (WinRds::EditProfileSettings(parent, 0) == 0) {
    RaiseWinRds(flowScope_, _T("RdsEditProfileSettings"));
  }
}

// Returns the stored setting without asking the arm, so it works in any state.
bool MCimcoreDriver::GetProbeAutodetection() {
  std::lock_guard lock(m_probeLock);
  return m_probe.AutodetectProbe;
}

LONG MCimcoreDriver::GetActiveProbeNumber() {
  FLOW_METHOD(MCimcoreDriver, "GetActiveProbeNumber");
  RequireIdleOrBusy(_T("GetActiveProbeNumber"));
  const LONG number = WinRds::GetProbeNumber();
  std::lock_guard lock(m_probeLock);
  // Reading has a side effect: the number the arm reports becomes the stored manual number and is
  // written to the file on disconnect.
  m_probe.ManualProbeNumber = number;
  return number;
}

void MCimcoreDriver::SpecialFunctions(HWND parent) {
  FLOW_METHOD(MCimcoreDriver, "SpecialFunctions");
  // The state is checked before the dialog opens, so it cannot be started during a running
  // measurement.
  RequireIdleOrBusy(_T("SpecialFunctions"));
  WinRds::SpecialFunctionsDialog(parent);
}
