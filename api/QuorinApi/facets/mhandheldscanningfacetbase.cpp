#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/facets/mhandheldscanningtrackingchannel.h"
#include "api/QuorinApi/facets/mhandheldscanningtriggerchannel.h"
#include "api/QuorinApi/mqualificationfilestore.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifilerseq.h"

FLOW_CLASS(MHandheldScanningFacetBase);

namespace {

const TCHAR kQualificationStorageCorrupt[] = _T("QualificationStorageCorrupt");
const TCHAR kNoQualification[] = _T("NoQualification");
const TCHAR kGetQualificationFile[] = _T("GetQualificationFile");
const TCHAR kGetVelocityCompensationFile[] = _T("GetVelocityCompensationFile");

const bool g_registered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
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

// The ConfigurationIdentity of a property document's device.
MString ConfigurationIdentity(const MString& properties) {
  MCommonDriverProperties driver;
  MCommonDeviceProperties device;
  MPropertiesHelper::ReadXML(properties, driver, &device);
  return device.configurationIdentity;
}

}  // namespace

MHandheldScanningFacetBase::~MHandheldScanningFacetBase() {
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

HRESULT MHandheldScanningFacetBase::InitialiseFacet(ULONG channelListSize, Channel* channelList,
                                                    IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Initialise");
  return GuardComMethod(error, [&] {
    try {
      const MDeviceRef device =
          RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("Initialise"));
      if (!ChooseChannels(channelListSize, channelList)) FLOW_THROW_ERROR("ChannelNotSupported");
      m_consumer = CreatePositionSource(flowScope_, &m_positionSource);
      InitialiseDeviceForScanning(device.Get(), m_consumer);
    } catch (const MException&) {
      m_positionSource = nullptr;
      m_consumer.Release();
      throw;
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::Arm(IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Arm");
  return GuardComMethod(error, [&] {
    const MDeviceRef device =
        RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("Arm"));
    if (!device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetNotActive");
    m_armed = true;
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::Disarm(IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "Disarm");
  return GuardComMethod(error, [&] {
    m_armed = false;
    const MDeviceRef device =
        RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("Disarm"));
    if (device->IsActiveFacet(this) && device->GetState() == DeviceStateMeasuring) {
      const ULONG patch = GetCurrentPatch();
      StopMeasuring();
      RaiseEventPatchStopped(patch);
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::GetNumberOfRemainingTriggerCycles(
    ULONG* numberOfRemainingCycles) {
  if (numberOfRemainingCycles == nullptr) return E_POINTER;
  *numberOfRemainingCycles = m_triggerChannel ? m_triggerChannel->GetNumberOfRemainingCycles() : 0;
  return S_OK;
}

HRESULT MHandheldScanningFacetBase::RetrieveTriggerCycle(ULONG blockingTimeoutMs,
                                                         ULONG patchNumber,
                                                         ICycleScanning** cycle,
                                                         IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    if (auto* channel = static_cast<MHandheldScanningTriggerChannel*>(m_triggerChannel.get())) {
      *cycle = channel->RetrieveCycle(blockingTimeoutMs, patchNumber).Detach();
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::RetrieveTrackingCycle(ICycleScanning** cycle,
                                                          IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    if (auto* channel = static_cast<MHandheldScanningTrackingChannel*>(m_trackingChannel.get())) {
      *cycle = channel->RetrieveCycle(0).Detach();
    }
    return S_OK;
  });
}

HRESULT MHandheldScanningFacetBase::GetLocaliserProperties(BSTR* descriptionXml,
                                                           IQuorinApiError** error) {
  FLOW_METHOD(MHandheldScanningFacetBase, "GetLocaliserProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    const MString properties =
        RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("GetLocaliserProperties"))
            ->GetLocaliserProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

void MHandheldScanningFacetBase::ActivateScanning(LONG measurementId, bool allowUnqualified) {
  FLOW_METHOD_VALUES(MHandheldScanningFacetBase, "Activate", measurementId, 0, this);
  LoadLatestQualification(allowUnqualified);
  CommonActivate(measurementId);
}

void MHandheldScanningFacetBase::CommonRevoke() {
  m_armed = false;
  MScanningFacetBase::CommonRevoke();
  m_qualification.reset();
  m_velocity.reset();
}

void MHandheldScanningFacetBase::CreateTrackingChannel() {
  const MDeviceRef device =
      RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("CreateTrackingChannel"));
  DeleteChannel(m_trackingChannel);
  m_trackingChannel = std::make_unique<MHandheldScanningTrackingChannel>(
      this, device->GetLocaliserTrackingDataConnection(), m_qualification.get(), m_velocity.get(),
      this);
}

void MHandheldScanningFacetBase::CreateTriggerChannel() {
  const MDeviceRef device =
      RequireDevice(kFlowClass_MHandheldScanningFacetBase, _T("CreateTriggerChannel"));
  std::shared_ptr<MHandheldTriggerProperties> properties = device->GetHandheldTriggerProperties();
  MHandheldTriggerProperties fallback;
  DeleteChannel(m_triggerChannel);
  m_triggerChannel = std::make_unique<MHandheldScanningTriggerChannel>(
      this, properties ? static_cast<IScanningEngineSettings&>(*properties) : fallback,
      m_positionSource, m_qualification.get(), m_velocity.get(), this);
}

void MHandheldScanningFacetBase::LoadLatestQualification(bool allowUnqualified) {
  FLOW_METHOD(MHandheldScanningFacetBase, "LoadLatestQualification");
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
    MError error(kFlowClass_MHandheldScanningFacetBase, _T("LoadLatestQualification"), name);
    error.AddParameter(_T("localiserIdentity"), localiser);
    error.AddParameter(_T("scannerIdentity"), scanner);
    ThrowException(MException(error));
  };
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
  std::unique_ptr<MQualificationInfo> qualification = LoadQualificationInfo(qualificationFile);
  m_velocity = LoadVelocityInfo(velocityFile);
  m_qualification = std::move(qualification);
}

std::unique_ptr<MQualificationInfo> MHandheldScanningFacetBase::LoadQualificationInfo(
    const MString& path) {
  FLOW_STATIC_METHOD(MHandheldScanningFacetBase, "LoadQualificationInfo");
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
  std::unique_ptr<MVelocityInfo> owned(info);
  if (!read || !owned) FLOW_THROW_ERROR("Read");
  return owned;
}
