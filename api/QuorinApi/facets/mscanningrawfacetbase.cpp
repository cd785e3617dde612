#include "api/QuorinApi/facets/mscanningrawfacetbase.h"

#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawFacetBase);

namespace {

constexpr LONG kScannerMeasurementSettings = 258;
constexpr LONG kLocaliserMeasurementSettingsForScanning = 514;
constexpr LONG kLocaliserReadySettingsForScanning = 520;

}  // namespace

HRESULT MScanningRawFacetBase::InitialiseFacet(ULONG channelListSize, Channel* channelList,
                                               IQuorinApiError** error) {
  FLOW_METHOD(MScanningRawFacetBase, "Initialise");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = GetMeasurementDevice();
    if (!device) FLOW_THROW_ERROR("ApiUnavailable");
    if (channelListSize > 0 && channelList == nullptr) FLOW_THROW_ERROR("ChannelNotSupported");
    m_trackingWanted = false;
    m_triggerWanted = false;
    for (ULONG i = 0; i < channelListSize; ++i) {
      if (channelList[i] == ScanningTracking) {
        m_trackingWanted = true;
      } else if (channelList[i] == ScanningTrigger) {
        m_triggerWanted = true;
      } else {
        FLOW_THROW_ERROR("ChannelNotSupported");
      }
    }
    device->Initialise(GetCurrentProfileXmlInfo(kLocaliserReadySettingsForScanning),
                       GetCurrentProfileXmlInfo(kLocaliserMeasurementSettingsForScanning),
                       GetCurrentProfileXmlInfo(kScannerMeasurementSettings), nullptr, this);
    return S_OK;
  });
}

void MScanningRawFacetBase::CreateTrackingChannel() {
  m_trackingChannel.reset();
  m_trackingChannel = std::make_unique<MScanningRawTrackingChannel>(this, this);
}

void MScanningRawFacetBase::CreateTriggerChannel() {
  m_triggerChannel.reset();
  m_triggerChannel = std::make_unique<MScanningRawTriggerChannel>(this, this);
}
