/*
 * Carries out the framework's device operations by parsing their parameters, keeping the parsed
 * settings and the cycle consumer, and passing the work on to the communication object. Connecting
 * takes the global lock and disconnecting gives it back, so the held lock also marks that there is
 * something to disconnect. A measurement request is parsed completely before it replaces anything.
 * The communication gets a bare pointer to the consumer owned here, which ties the consumer's life
 * to the measurement. Properties, static settings and the current sample are shared between
 * threads, each group under its own mutex and handed out as copies.
 */
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcycleconsumersamplingtoolwrapper.h"
#include "framework/driverfw/mdevicedriverparameters.h"
#include "localisers/QuorinOcmmDriver/mocmmdriverstates.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"

FLOW_CLASS(MOcmmDriver);

namespace {

constexpr UINT kOcmmDescriptionId = 1001;
constexpr UINT kOcmmDisplayNameId = 1002;
constexpr ULONG kNoDataStatus = 0xF00FFFFFu;

std::mutex g_factoryLock;
OcmmCommunicationFactory g_communicationFactory;  // under g_factoryLock

// Returns a copy, so the factory runs after the lock is released and may itself call
// SetCommunicationFactory without a deadlock.
OcmmCommunicationFactory CurrentFactory() {
  std::lock_guard lock(g_factoryLock);
  return g_communicationFactory;
}

// A frequency as the error's parameter: plus one half, truncated; a value that is no integer's
// as its text.
void AddFrequency(MError& error, const TCHAR* name, double value) {
  // The bound keeps the cast within a 32-bit LONG. 100.5 is reported as 101, while 1e10, infinity
  // and NaN go in as text.
  if (std::isfinite(value) && std::abs(value) < 2e9) {
    error.AddParameter(name, static_cast<LONG>(value + 0.5));
  } else {
    MString text;
    text.Format(_T("%g"), value);
    error.AddParameter(name, text);
  }
}

// A text that cannot be loaded becomes an empty one, so a missing resource does not make the
// property queries or the constructor fail.
MString LoadText(UINT id) {
  try {
    return MResourceLocale::LoadStringResource(id);
  } catch (const MException&) {
    return MString();
  }
}

}  // namespace

MOcmmDriver::MOcmmDriver(IDeviceDriverEventSender* eventSender, IUnknown* comIdentity,
                         IThreadErrorHandler* finalErrorHandler)
    : MDeviceDriver(eventSender, comIdentity, finalErrorHandler),
      m_globalLock(kOcmmGlobalLockName) {
  FLOW_METHOD(MOcmmDriver, "MOcmmDriver");
  using S = DeviceDriverState;
  SetStateObject(S::Disconnected, std::make_unique<MOcmmDriverStateDisconnected>(this));
  SetStateObject(S::Idle, std::make_unique<MOcmmDriverStateIdle>(this));
  SetStateObject(S::Busy, std::make_unique<MOcmmDriverStateBusy>(this));
  SetStateObject(S::Ready, std::make_unique<MOcmmDriverStateRunning>(this));
  SetStateObject(S::Interrupted, std::make_unique<MOcmmDriverStateInterrupted>(this));
  SetStateObject(S::Error, std::make_unique<MOcmmDriverStateError>(this));
  GatherDriverProperties();
  m_sample = MCycleSamplingTool();
  // The driver passes itself twice, as the receiver of device events and of tracking cycles. It is
  // still under construction at this point.
  if (OcmmCommunicationFactory factory = CurrentFactory()) {
    m_communication = factory(this, this);
  } else {
    m_communication = MakeOcmmCommunication(this, this);
  }
  if (!m_communication) FLOW_THROW_ERROR("CreateCommunication");
  // The folder of the settings files, which the file operations do not make.
  const MString folder = MOcmmStaticSettings::GetDefaultSettingsFolder();
  // The error code overload keeps a failure to create the folder from raising here.
  std::error_code ignored;
  std::filesystem::create_directories(
      platform::MapPath(platform::ToTString<char16_t>(
          std::basic_string_view<TCHAR>(folder, folder.GetLength()))),
      ignored);
  m_static.ReadOrGenerateFileWithDefaultsIfNotExist(GetStaticSettingsFilePath(), nullptr);
  FLOW_CONSTRUCTED();
}

// The shutdown belongs in this destructor: once it has finished, the members that
// DisconnectFromDevice uses are gone and virtual calls no longer reach this class.
MOcmmDriver::~MOcmmDriver() {
  FLOW_METHOD(MOcmmDriver, "~MOcmmDriver");
  FLOW_DESTROYING();
  // The forced move to Disconnected disconnects the server while the communication still
  // takes commands; only then are they aborted.
  Shutdown(true);
  m_communication->AbortCommands();
  // DisconnectFromDevice unlocks as its last step, so the lock can still be held here if an
  // exception cut it short.
  m_globalLock.Unlock();
}

void MOcmmDriver::SetCommunicationFactory(OcmmCommunicationFactory factory) {
  std::lock_guard lock(g_factoryLock);
  g_communicationFactory = std::move(factory);
}

MString MOcmmDriver::GetStaticSettingsFilePath() {
  return MOcmmStaticSettings::GetDefaultSettingsFolder() + MOcmmStaticSettings::GetFileName();
}

int MOcmmDriver::SetLocale(const TCHAR* locale) {
  FLOW_METHOD(MOcmmDriver, "SetLocale");
  {
    // The mutex covers the change of the static settings and is released before the framework's
    // command, so the command thread can copy them meanwhile. A null locale is passed on as an
    // empty argument.
    std::lock_guard lock(m_staticLock);
    m_static.AppendLanguageArgument(MString(locale ? locale : _T("")));
  }
  return MDeviceDriver::SetLocale(locale);
}

void MOcmmDriver::CreateCycleConsumer(std::unique_ptr<ICycleConsumerSamplingTool>& consumer,
                                      IUnknown* clientConsumer) {
  // Without a client object the caller's pointer stays as it was.
  if (!clientConsumer) return;
  clientConsumer->AddRef();  // the wrapper takes a reference over
  consumer = std::make_unique<MCycleConsumerSamplingToolWrapper>(clientConsumer);
}

std::unique_ptr<MCommonDriverProperties> MOcmmDriver::GetDriverProperties() {
  std::lock_guard lock(m_propertiesLock);
  return std::make_unique<MOcmmDriverProperties>(m_driverProperties);
}

std::unique_ptr<MCommonDeviceProperties> MOcmmDriver::GetDeviceProperties() {
  auto properties = std::make_unique<MOcmmDeviceProperties>();
  {
    std::lock_guard lock(m_propertiesLock);
    // Only the copy is made under the lock; the fixed fields are filled in afterwards on the copy,
    // so they replace whatever the report held in them.
    if (m_deviceProperties) *properties = *m_deviceProperties;
  }
  properties->type = _T("ORBIS");
  properties->configurationIdentity = properties->ActiveProbeSerial;
  properties->displayName = LoadText(kOcmmDisplayNameId);
  return properties;
}

void MOcmmDriver::OnButtonEvent(BYTE buttonIndex, ButtonEvent event) {
  GetEventSender()->SendButtonEvent(buttonIndex, event);
}

void MOcmmDriver::OnDeviceChangeEvent(const MCommonDeviceProperties& properties) {
  FLOW_METHOD(MOcmmDriver, "OnDeviceChangeEvent");
  // The pointer form of the cast yields null for another properties type, which becomes the error
  // below before anything stored is touched.
  const auto* ocmm = dynamic_cast<const MOcmmDeviceProperties*>(&properties);
  if (!ocmm) FLOW_THROW_ERROR("Unexpected");
  std::lock_guard lock(m_propertiesLock);
  // The object is missing before the first report and after each disconnection, which resets it.
  if (!m_deviceProperties) m_deviceProperties = std::make_unique<MOcmmDeviceProperties>();
  *m_deviceProperties = *ocmm;
}

void MOcmmDriver::OnCycleSamplingTool(const MCycleSamplingTool& sample) {
  // Cycles arrive on another thread than the readers'; the lock keeps a reader from copying a
  // half-written record.
  std::lock_guard lock(m_sampleLock);
  m_sample = sample;
}

MCycleSamplingTool MOcmmDriver::GetCurrentSample() {
  std::lock_guard lock(m_sampleLock);
  return m_sample;
}

MOcmmStaticSettings MOcmmDriver::StaticSettings() {
  std::lock_guard lock(m_staticLock);
  return m_static;
}

void MOcmmDriver::ConnectToDevice(IStateChangeParameters* parameters) {
  FLOW_METHOD(MOcmmDriver, "ConnectToDevice");
  // The lock may already be held, since a connect that failed after this line does not release it.
  // A new attempt then goes on with it instead of refusing itself as "DriverInUse".
  if (!m_globalLock.IsHeld() && !m_globalLock.Lock()) FLOW_THROW_ERROR("DriverInUse");
  // Without parameters (Resume from Error) the last Connect's settings serve again; they hold
  // no value of their own, so before any Connect the defaults do.
  if (parameters) ParseConnectionSettings(parameters);
  m_communication->Connect(StaticSettings(), m_connection, this);
  GatherDriverProperties();
}

void MOcmmDriver::DisconnectFromDevice() {
  FLOW_METHOD(MOcmmDriver, "DisconnectFromDevice");
  // Without the lock no connect got far enough to leave anything behind. A connect that failed
  // later does hold it and is cleaned up here.
  if (!m_globalLock.IsHeld()) return;
  {
    std::lock_guard lock(m_propertiesLock);
    // From here on GetDeviceProperties starts from the defaults again instead of describing a
    // device that is gone.
    m_deviceProperties.reset();
  }
  // A driver that goes while measuring ends the measurement before the disconnection.
  m_communication->StopMeasurement();
  m_communication->Disconnect();
  // Released last, so that no other driver can take the lock while this one is still
  // disconnecting.
  m_globalLock.Unlock();
}

void MOcmmDriver::ParseConnectionSettings(IStateChangeParameters* parameters) {
  FLOW_METHOD(MOcmmDriver, "ParseConnectionSettings");
  auto* connection = dynamic_cast<MDeviceDriverConnectionParameters*>(parameters);
  if (!connection) FLOW_THROW_ERROR("InvalidParameters");
  // Read into a local object first: a failed read leaves m_connection with the settings of the
  // last successful parse, which a resume uses again.
  MOcmmConnectionSettings settings;
  if (!settings.ReadXML(connection->GetSettings(), MOcmmConnectionSettings::kGroup)) {
    FLOW_THROW_ERROR("ReadFailed");
  }
  m_connection = settings;
}

MOcmmDriver::Measurement MOcmmDriver::ParseMeasurementSettings(
    IStateChangeParameters* parameters) {
  FLOW_METHOD(MOcmmDriver, "ParseMeasurementSettings");
  auto* request = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  if (!request) FLOW_THROW_ERROR("InvalidParameters");
  Measurement measurement;
  measurement.settings = std::make_unique<MOcmmMeasurementSettings>(false, false);
  if (!measurement.settings->ReadXML(request->GetSettings(), MOcmmMeasurementSettings::kGroup)) {
    FLOW_THROW_ERROR("ReadFailed");
  }
  const double frequency = request->GetExpectedTriggerFrequency();
  const double maximum = m_communication->GetMaxScanningFrequency();
  const double minimum = StaticSettings().Triggering.MinTriggerFrequency;
  // The frequency matters only for a scanning measurement that is triggered; otherwise it is
  // stored unchecked. Both limits are inclusive: with 10 and 100 as limits, 100 passes and 100.5
  // does not. The negated form also refuses NaN, for which each comparison is false.
  if (measurement.settings->IsScanning() && measurement.settings->IsTriggering() &&
      !(std::isfinite(frequency) && frequency >= minimum && frequency <= maximum)) {
    FlowLogError(RootError, _T("TriggerFrequencyNotSupported"), __LINE__, flowScope_);
    MError error(kOcmmDriverClass, _T("ParseMeasurementSettings"),
                 _T("TriggerFrequencyNotSupported"));
    AddFrequency(error, _T("expectedTriggerFrequency"), frequency);
    AddFrequency(error, _T("minimumTriggerFrequency"), minimum);
    AddFrequency(error, _T("maximumTriggerFrequency"), maximum);
    ThrowException(MException(error));
  }
  // The consumer is taken out of the request only after the checks, so a refused request still
  // owns it. The accepted range goes back to the caller through the request.
  measurement.consumer = request->DetachCycleConsumer();
  measurement.settings->SetExpectedTriggerFrequency(frequency);
  request->SetTriggerFrequencyRange(minimum, maximum, 1);
  return measurement;
}

void MOcmmDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  FLOW_METHOD(MOcmmDriver, "InitialiseDevice");
  Measurement measurement = ParseMeasurementSettings(parameters);
  m_measurement = std::move(measurement.settings);
  m_consumer = std::move(measurement.consumer);
  // The consumer is told of the start before the communication can deliver a cycle to it. Settings
  // and consumer are already members by then, because StartMeasurement receives a reference and a
  // bare pointer to them.
  if (m_consumer) m_consumer->OnMeasurementStart();
  m_communication->StartMeasurement(*m_measurement, m_consumer.get(), this);
}

// Switches a running measurement over by calling StartMeasurement again, without a StopMeasurement
// in between.
void MOcmmDriver::ReinitialiseDevice(IStateChangeParameters* parameters) {
  FLOW_METHOD(MOcmmDriver, "ReinitialiseDevice");
  // The new request is checked before the running measurement is touched: a refused one
  // leaves it measuring into the old consumer.
  Measurement measurement = ParseMeasurementSettings(parameters);
  if (m_consumer) m_consumer->OnMeasurementEnd();
  // The measurement start hands the server's cycles to the new consumer before anything can
  // fail, so the new one is kept and the old one goes in any case.
  const std::unique_ptr<ICycleConsumerSamplingTool> retired = std::move(m_consumer);
  m_measurement = std::move(measurement.settings);
  m_consumer = std::move(measurement.consumer);
  m_communication->StartMeasurement(*m_measurement, m_consumer.get(), this);
  if (m_consumer) m_consumer->OnMeasurementStart();
}

void MOcmmDriver::DisableDevice() {
  FLOW_METHOD(MOcmmDriver, "DisableDevice");
  // The measurement must stop before the consumer is destroyed, as the communication was given a
  // bare pointer to it.
  m_communication->StopMeasurement();
  if (m_consumer) {
    // An MException from the consumer is dropped so that the settings and the consumer are
    // released regardless.
    try {
      m_consumer->OnMeasurementEnd();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
  }
  m_measurement.reset();
  m_consumer.reset();
}

void MOcmmDriver::GatherDriverProperties() {
  FLOW_METHOD(MOcmmDriver, "GatherDriverProperties");
  MString path;
  if (!GetModuleFilePath(MLocalisationHelper::GetCurrentModule(), path)) {
    FLOW_THROW_ERROR("GetModuleFileName");
  }
  // Filled locally and installed at the end, so an error on the way leaves the earlier properties
  // in place and the lock is not held during file access.
  MOcmmDriverProperties properties;
  properties.description = LoadText(kOcmmDescriptionId);
  if (!GetFileVersionString(path, properties.driverVersion)) FLOW_THROW_ERROR("GetFileVersion");
  properties.supportedDevices.Add(MString(_T("ORBIS")));
  std::lock_guard lock(m_propertiesLock);
  m_driverProperties = properties;
}
