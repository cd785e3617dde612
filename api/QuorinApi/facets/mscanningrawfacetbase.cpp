/*
 * Connects the raw scanning channels to the shared facet run: InitialiseFacet records the wished
 * channels, and the activation it sets off calls the two create methods.
 */
#include "api/QuorinApi/facets/mscanningrawfacetbase.h"

#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningRawFacetBase);

HRESULT MScanningRawFacetBase::InitialiseFacet(ULONG channelListSize, Channel* channelList,
                                               IQuorinApiError** error) {
  FLOW_METHOD(MScanningRawFacetBase, "Initialise");
  return GuardActivation(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    // Must come before the device is initialised, because activation happens within that call and
    // reads the wishes.
    if (!ChooseChannels(channelListSize, channelList)) FLOW_THROW_ERROR("ChannelNotSupported");
    InitialiseDeviceForScanning(device.Get(), nullptr);
    return S_OK;
  });
}

void MScanningRawFacetBase::CreateTrackingChannel() {
  // The old channel goes before the new one is constructed, so the two never exist side by side.
  DeleteChannel(m_trackingChannel);
  SetChannel(m_trackingChannel, std::make_unique<MScanningRawTrackingChannel>(this, this));
}

void MScanningRawFacetBase::CreateTriggerChannel() {
  DeleteChannel(m_triggerChannel);
  SetChannel(m_triggerChannel, std::make_unique<MScanningRawTriggerChannel>(this, this));
}
