/*
 * Runs a handheld scanning facet from Initialise to Revoke. InitialiseFacet picks the channels,
 * makes the position source and starts the device's Initialise; ActivateScanning then loads the
 * latest qualification and velocity files before the common activation. The two channel creators
 * hand those results, by pointer, to the channels they build, so loading has to come first. Arm
 * and Disarm switch m_armed under the activation guard, and CommonRevoke clears the flag and both
 * results when the run ends.
 */
#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/qualification/mqualificationfilestore.h"

FLOW_CLASS(MHandheldScanningFacetBase);

namespace {

const TCHAR kQualificationStorageCorrupt[] = _T("QualificationStorageCorrupt");
const TCHAR kNoQualification[] = _T("NoQualification");
const TCHAR kGetQualificationFile[] = _T("GetQualificationFile");
const TCHAR kGetVelocityCompensationFile[] = _T("GetVelocityCompensationFile");

// The variable exists so that the registration runs during static initialisation. An entry is
// keyed by class, method and error name, which must match the strings used where the error is
// raised: FacetNotActive raised in Arm finds 1143, but the same name in another method would not.
const bool g_scanningFacetBaseMessages = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MHandheldScanningFacetBase"), _T("Initialise"), _T("ApiUnavailable"), 1141},
    {_T("MHandheldScanningFacetBase"), _T("Initialise"), _T("ChannelNotSupported"), 1142},
    {_T("MHandheldScanningFacetBase"), _T("Arm"), _T("ApiUnavailable"), 1154},
    {_T("MHandheldScanningFacetBase"), _T("Arm"), _T("FacetNotActive"), 1143},
    {_T("MHandheldScanningFacetBase"), _T("Disarm"), _T("ApiUnavailable"), 1155},
    {_T("MHandheldScanningFacetBase"), _T("GetLocaliserProperties"), _T("ApiUnavailable"), 1144},
    {_T("MHandheldScanningFacetBase"), _T("LoadLatestQualification"), _T("ApiUnavailable"), 1148},
    {_T("MHandheldScanningFacetBase"), _T("LoadLatestQualification"), _T("NoQualification"), 1070},
    {_T("MHandheldScanningFacetBase"), _T("LoadLatestQualification"),
     _T("QualificationStorageCorrupt"), 1106},
});

}  // namespace

// Both property sets are read from the document, but only the device's identity is used. Callers
// take an empty result to mean that there is no usable identity.
MString ConfigurationIdentity(const MString& properties) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  MPropertiesHelper::ReadXML(properties, driver, &device);
  return device.configurationIdentity;
}

// Called here because a virtual call from the base destructor would reach only the base's empty
// DeleteChannels. The body also runs before m_qualification and m_velocity are destroyed, whose
// pointers the channels were given.
MHandheldScanningFacetBase::~MHandheldScanningFacetBase() { DeleteChannels(); }

HRESULT MHandheldScanningFacetBase::InitialiseFacet(ULONG channelListSize, Channel* channelList,
                                                    IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Initialise");
  return GuardActivation(error, [&] {
    try {
      const MDeviceRef device = RequireDevice(flowScope_);
      if (!ChooseChannels(channelListSize, channelList)) FLOW_THROW_ERROR("ChannelNotSupported");
      // The source must be in place before the device's Initialise, since the device calls
      // Activate when it accepts that, and CreateTriggerChannel passes m_positionSource on.
      m_consumer = CreatePositionSource(flowScope_, &m_positionSource);
      InitialiseDeviceForScanning(device.Get(), m_consumer);
    } catch (const MException&) {
      // m_positionSource is a bare pointer to the object that m_consumer keeps alive, so both are
      // cleared together. The rethrown error becomes E_FAIL in GuardActivation.
      m_positionSource = nullptr;
      m_consumer.Release();
      throw;
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::Arm(IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Arm");
  return GuardActivation(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    if (!device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetNotActive");
    m_armed = true;
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::Disarm(IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Disarm");
  return GuardActivation(error, [&] {
    // Cleared before the device is looked up, so the facet is disarmed even when ApiUnavailable is
    // raised.
    m_armed = false;
    const MDeviceRef device = RequireDevice(flowScope_);
    if (device->IsActiveFacet(this) && device->GetState() == DeviceStateMeasuring) {
      // Read before the measurement stops, so that the event carries the number of the patch that
      // was running.
      const ULONG patch = GetCurrentPatch();
      StopMeasuring();
      SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::GetLocaliserProperties(BSTR* descriptionXml,
                                                           IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "GetLocaliserProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    // Detach gives the string to the caller, who has to free it with SysFreeString.
    const MString properties = RequireDevice(flowScope_)->GetLocaliserProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

void MHandheldScanningFacetBase::ActivateScanning(LONG measurementId, bool allowUnqualified) {
  FLOW_METHOD_VALUES(MHandheldScanningFacetBase, "Activate", measurementId, 0, this);
  // An error here leaves the method before CommonActivate, so a run without a required
  // qualification is not activated.
  LoadLatestQualification(allowUnqualified);
  CommonActivate(measurementId);
}

void MHandheldScanningFacetBase::CommonRevoke() {
  m_armed = false;
  // The base's revoke runs while the qualification and velocity still exist; they are freed only
  // after it.
  MScanningFacetBase::CommonRevoke();
  m_qualification.reset();
  m_velocity.reset();
}

void MHandheldScanningFacetBase::CreateTrackingChannel() {
  FLOW_METHOD(MHandheldScanningFacetBase, "CreateTrackingChannel");
  const MDeviceRef device = RequireDevice(flowScope_);
  // The slot is emptied before the new channel is built, so Get returns null in between. In an
  // unqualified run both pointers passed below are null.
  DeleteChannel(m_trackingChannel);
  SetChannel(m_trackingChannel, std::make_unique<MHandheldScanningTrackingChannel>(
                                    this, device->GetLocaliserTrackingDataConnection(),
                                    m_qualification.get(), m_velocity.get(), this));
}

void MHandheldScanningFacetBase::CreateTriggerChannel() {
  FLOW_METHOD(MHandheldScanningFacetBase, "CreateTriggerChannel");
  const MDeviceRef device = RequireDevice(flowScope_);
  std::shared_ptr<MHandheldTriggerProperties> properties = device->GetHandheldTriggerProperties();
  // Stands in when the device has no trigger properties. It and properties last only until this
  // method returns, so the channel must not keep a reference to either beyond its construction.
  MHandheldTriggerProperties fallback;
  DeleteChannel(m_triggerChannel);
  SetChannel(m_triggerChannel,
             std::make_unique<MHandheldScanningTriggerChannel>(
                 this, properties ? static_cast<IScanningEngineSettings&>(*properties) : fallback,
                 m_positionSource, m_qualification.get(), m_velocity.get(), this));
}

void MHandheldScanningFacetBase::LoadLatestQualification(bool allowUnqualified) {
  FLOW_METHOD(MHandheldScanningFacetBase, "LoadLatestQualification");
  // Dropped at once, so that a failure further down cannot leave the results of an earlier run in
  // use.
  m_qualification.reset();
  m_velocity.reset();
  const MDeviceRef device = GetMeasurementDevice();
  const MApiContextRegistry::Lookup context = GetApiContext();
  if (!device || !context) FLOW_THROW_ERROR("ApiUnavailable");
  const MString localiser = ConfigurationIdentity(device->GetLocaliserProperties());
  if (localiser.IsEmpty()) FLOW_THROW_ERROR("InvalidLocaliserIdentity");
  const MString scanner = ConfigurationIdentity(device->GetScannerProperties());
  if (scanner.IsEmpty()) FLOW_THROW_ERROR("InvalidScannerIdentity");

  MQualificationFileStore store;
  store.SetFolder(context->GetPersistencePath());
  store.SetLocaliserName(localiser);
  store.SetScannerName(scanner);
  if (!store.Refresh()) FLOW_THROW_ERROR("RetrieveQualificationList");
  // The errors of the files name the pair.
  auto raise = [&](const TCHAR* name, int line) {
    FlowLogError(RootError, name, line, flowScope_);
    // Names the class and method literally so that the error matches its registered message, for
    // example NoQualification with 1070. The code after each raise relies on it not returning.
    MError error(kFlowClass_MHandheldScanningFacetBase, _T("LoadLatestQualification"), name);
    error.AddParameter(_T("localiserIdentity"), localiser);
    error.AddParameter(_T("scannerIdentity"), scanner);
    ThrowException(MException(error));
  };
  // Files must come in pairs. With 0 qualification and 2 velocity files the storage counts as
  // corrupt, even if allowUnqualified is set; with none of either, allowUnqualified decides
  // between an unqualified run and NoQualification.
  if (store.GetQualificationFileCount() == 0) {
    if (store.GetVelocityFileCount() > 0) raise(kQualificationStorageCorrupt, __LINE__);
    if (!allowUnqualified) raise(kNoQualification, __LINE__);
    return;
  }
  if (store.GetVelocityFileCount() == 0) raise(kQualificationStorageCorrupt, __LINE__);
  MString qualificationFile;
  if (!store.GetLatestQualificationFile(qualificationFile)) {
    raise(kGetQualificationFile, __LINE__);
  }
  MString velocityFile;
  if (!store.GetLatestVelocityFile(velocityFile)) raise(kGetVelocityCompensationFile, __LINE__);
  // Kept in a local until the velocity file has been read as well: if that raises, both members
  // stay empty and no half of a pair is used.
  std::unique_ptr<MQualificationInfo> qualification = LoadQualificationInfo(qualificationFile);
  m_velocity = LoadVelocityInfo(velocityFile);
  m_qualification = std::move(qualification);
}

std::unique_ptr<MQualificationInfo> MHandheldScanningFacetBase::LoadQualificationInfo(
    const MString& path) {
  FLOW_STATIC_METHOD(MHandheldScanningFacetBase, "LoadQualificationInfo");
  // Declared before the filer, which reads through its address, and so destroyed after it.
  IInFilerBinary in(path);
  MFiler filer(&in, nullptr);
  auto info = std::make_unique<MQualificationInfo>();
  if (!info->ReadImp(filer)) FLOW_THROW_ERROR("Read");
  return info;
}

std::unique_ptr<MVelocityInfo> MHandheldScanningFacetBase::LoadVelocityInfo(const MString& path) {
  FLOW_STATIC_METHOD(MHandheldScanningFacetBase, "LoadVelocityInfo");
  IInFilerTaggedAsciiSeq in(path);
  MFilerTagged filer(&in, nullptr);
  MVelocityInfo* info = nullptr;
  const bool read = ReadVelocityInfo(filer, info);
  // Takes ownership before the result is checked, so an object left by a failed read is freed when
  // the error is raised. A read that succeeds without producing an object counts as a failure too.
  std::unique_ptr<MVelocityInfo> owned(info);
  if (!read || !owned) FLOW_THROW_ERROR("Read");
  return owned;
}
