// CCoMPassiveScanningFacet: laser line scanning like the hand-held scanning facet, but the
// client starts and stops each patch itself with Start and Stop, and every localiser button
// event reaches the client. Patch events of Start and Stop are fired on the calling thread;
// state and status events on the facet's own event thread, cycle events on the channels'
// notification threads.
#pragma once

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mhandheldscanningfacetbase.h"
#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"
#include "api/QuorinApi/root/iprovideclassinfoimpl.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mmutex.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"

class CCoMPassiveScanningFacet
    : public MFacetObjectRoot<CCoMPassiveScanningFacet>,
      public MHandheldScanningFacetBase,
      public IMeasurementFacetPassiveScanning,
      public IMeasurementFacetConfiguration,
      public IConnectionPointContainerImpl<CCoMPassiveScanningFacet>,
      public IConnectionPointImpl<CCoMPassiveScanningFacet,
                                  &DIID__IMeasurementFacetHandheldScanningEvents>,
      public IConnectionPointImpl<CCoMPassiveScanningFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&DIID__IMeasurementFacetHandheldScanningEvents> {
 public:
  BEGIN_COM_MAP(CCoMPassiveScanningFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetPassiveScanning)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldScanning)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMPassiveScanningFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetHandheldScanningEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  ~CCoMPassiveScanningFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(); }

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetHandheldScanning: armed or not, no button event is consumed.
  HRESULT Arm(IQuorinApiError** error) override;
  HRESULT Disarm(IQuorinApiError** error) override;
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) override;
  HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber, ICycleScanning** cycle,
                               IQuorinApiError** error) override;
  HRESULT RetrieveTrackingCycle(ICycleScanning** cycle, IQuorinApiError** error) override;
  HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) override;
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) override;
  HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) override;
  HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) override;
  // IMeasurementFacetPassiveScanning
  // Opens a patch and starts measuring, then OnPatchStarted with its number; "PatchOpen"
  // while a patch is open, "NoTriggerChannel" without a trigger channel.
  HRESULT Start(IQuorinApiError** error) override;
  // Stops measuring and closes the patch, then OnPatchStopped with its number (0 when none
  // was open).
  HRESULT Stop(IQuorinApiError** error) override;
  // IMeasurementFacetConfiguration: "ApiUnavailable", "FacetActive" while the facet owns the
  // run, "InvalidSettings" (the settings stay).
  HRESULT Configure(BSTR facetSettingsXml, IQuorinApiError** error) override;

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void Activate(LONG measurementId) override;
  // Closes a running patch (OnPatchStopped with its number) and disables the channels.
  void Revoke() override;
  void RaiseEventPatchStopped(ULONG patchNumber) override;

 private:
  using Events = IConnectionPointImpl<CCoMPassiveScanningFacet,
                                      &DIID__IMeasurementFacetHandheldScanningEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }

  MMutex m_settingsLock;
  MMeasurementFacetSettingsPassiveScanning m_settings;
};
