// MScanningFacet: the COM methods that a scanning facet's interface (Interface) shares with the
// other scanning facets', served by the facet's base (Base: a scanning facet base with the
// facet's InitialiseFacet, its channel classes and its cycle interface). MHandheldScanningFacet
// adds the methods of the hand-held scanning interface (Interface: it or one derived from it).
#pragma once

#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"
#include "api/interfaces/quorinapifacets.h"

template <class Base, class Interface>
class MScanningFacet : public Base, public Interface {
 public:
  using Cycle = typename Base::Cycle;

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override {
    return MHandheldFacetBase::GetState(state, error);
  }
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override {
    return Base::InitialiseFacet(channelListSize, channelList, error);
  }
  HRESULT Disable(IQuorinApiError** error) override { return MScanningFacetBase::Disable(error); }

  // The scanning interfaces
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) override {
    return MScanningFacetBase::GetNumberOfRemainingTriggerCycles(numberOfRemainingCycles);
  }
  // With patch 0 the oldest cycle; else the oldest of that patch, discarding earlier patches;
  // null without a trigger channel or when none comes within the time-out.
  HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber, Cycle** cycle,
                               IQuorinApiError** error) override {
    return this->GuardOutMethod(cycle, error, [&] {
      if (const auto channel = this->m_triggerChannel.Get()) {
        *cycle = static_cast<typename Base::TriggerChannel&>(*channel)
                     .RetrieveCycle(blockingTimeoutMs, patchNumber)
                     .Detach();
      }
      return S_OK;
    });
  }
  // The newest tracking cycle (taken), or null.
  HRESULT RetrieveTrackingCycle(Cycle** cycle, IQuorinApiError** error) override {
    return this->GuardOutMethod(cycle, error, [&] {
      if (const auto channel = this->m_trackingChannel.Get()) {
        *cycle = static_cast<typename Base::TrackingChannel&>(*channel).RetrieveCycle().Detach();
      }
      return S_OK;
    });
  }
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) override {
    return MScanningFacetBase::GetScannerProperties(descriptionXml, error);
  }
  HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) override {
    return MScanningFacetBase::GetLaserProfileList(profileNames, error);
  }
  HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) override {
    return MScanningFacetBase::ActivateLaserProfile(profileName, error);
  }
};

template <class Interface>
class MHandheldScanningFacet : public MScanningFacet<MHandheldScanningFacetBase, Interface> {
 public:
  // IMeasurementFacetHandheldScanning
  HRESULT Arm(IQuorinApiError** error) override { return MHandheldScanningFacetBase::Arm(error); }
  HRESULT Disarm(IQuorinApiError** error) override {
    return MHandheldScanningFacetBase::Disarm(error);
  }
  HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) override {
    return MHandheldScanningFacetBase::GetLocaliserProperties(descriptionXml, error);
  }
};
