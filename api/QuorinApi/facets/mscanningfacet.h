// MScanningFacet: the COM methods that a scanning facet's interface (Interface) shares with the
// other scanning facets', served by the facet's base (Base: a scanning facet base with the
// facet's InitialiseFacet, its channel classes and its cycle interface). MHandheldScanningFacet
// adds the methods of the hand-held scanning interface (Interface: it or one derived from it);
// MConfiguredScanningFacet the facet's settings document (Settings), which Configure takes
// while the facet does not own the run and whose AllowUnqualifiedMeasurement the activation
// follows.
#pragma once

#include <atomic>

#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mmutex.h"
#include "framework/core/tracing.h"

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

template <class Interface, class Settings>
class MConfiguredScanningFacet : public MHandheldScanningFacet<Interface>,
                                 public IMeasurementFacetConfiguration {
 public:
  // IMeasurementFacetConfiguration: "ApiUnavailable", "FacetActive" while the facet owns the
  // run, "InvalidSettings" (the settings stay); errors of the facet class's Configure.
  HRESULT Configure(BSTR facetSettingsXml, IQuorinApiError** error) override {
    static std::atomic<bool> registered{false};
    RegisterFlowMethod(registered, m_className, _T("Configure"));
    MFlowTraceScope flowScope_(0, 0, m_className, _T("Configure"), this);
    return this->GuardActivation(error, [&] {
      const MDeviceRef device = this->RequireDevice(flowScope_);
      if (device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetActive");
      Settings settings;
      if (!Settings::FromXml(MString(facetSettingsXml), &settings)) {
        FLOW_THROW_ERROR("InvalidSettings");
      }
      MMutexLock lock(m_settingsLock);
      m_settings = settings;
      return S_OK;
    });
  }
  void Activate(LONG measurementId) override {
    this->ActivateScanning(measurementId, GetSettings().allowUnqualifiedMeasurement);
  }

 protected:
  // className: the facet's class, whose Configure raises the errors.
  explicit MConfiguredScanningFacet(const TCHAR* className) : m_className(className) {}
  Settings GetSettings() {
    MMutexLock lock(m_settingsLock);
    return m_settings;
  }

 private:
  const TCHAR* m_className;
  MMutex m_settingsLock;
  Settings m_settings;
};
