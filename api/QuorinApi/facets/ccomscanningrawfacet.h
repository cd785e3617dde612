// CCoMScanningRawFacet: scanning with the laser scanner alone. The client initialises it with
// a scanning tracking channel, a scanning trigger channel or both and brackets the scans of
// interest with Start and Stop; each cycle holds one scan line as the scanner delivered it.
// Tracking cycles flow from initialisation on, trigger cycles per patch. Patch events of Start
// and Stop are fired on the calling thread; state and status events on the facet's own event
// thread, cycle events on the channels' notification threads.
#pragma once

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mscanningrawfacetbase.h"
#include "api/QuorinApi/root/iprovideclassinfoimpl.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"

class CCoMScanningRawFacet
    : public MFacetObjectRoot<CCoMScanningRawFacet>,
      public MScanningRawFacetBase,
      public IMeasurementFacetScanningRaw,
      public IConnectionPointContainerImpl<CCoMScanningRawFacet>,
      public IConnectionPointImpl<CCoMScanningRawFacet,
                                  &DIID__IMeasurementFacetHandheldScanningEvents>,
      public IConnectionPointImpl<CCoMScanningRawFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&DIID__IMeasurementFacetHandheldScanningEvents> {
 public:
  BEGIN_COM_MAP(CCoMScanningRawFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetScanningRaw)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMScanningRawFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetHandheldScanningEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  // The trigger channel goes first, then the tracking channel.
  ~CCoMScanningRawFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(); }

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetScanningRaw
  HRESULT GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) override;
  HRESULT RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber,
                               ICycleScanningRaw** cycle, IQuorinApiError** error) override;
  HRESULT RetrieveTrackingCycle(ICycleScanningRaw** cycle, IQuorinApiError** error) override;
  HRESULT GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) override;
  HRESULT GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) override;
  HRESULT ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) override;
  // Opens a patch and starts measuring, then OnPatchStarted with its number; "PatchOpen"
  // while a patch is open, "NoTriggerChannel" without a trigger channel.
  HRESULT Start(IQuorinApiError** error) override;
  // Stops measuring and closes the patch, then OnPatchStopped with its number (0 when none
  // was open).
  HRESULT Stop(IQuorinApiError** error) override;

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void Activate(LONG measurementId) override { CommonActivate(measurementId); }
  // Closes a running patch (OnPatchStopped with its number) and disables the channels.
  void Revoke() override;

 private:
  using Events = IConnectionPointImpl<CCoMScanningRawFacet,
                                      &DIID__IMeasurementFacetHandheldScanningEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
};
