// CCoMPassiveScanningFacet: laser line scanning like the hand-held scanning facet, but the
// client starts and stops each patch itself with Start and Stop, and every localiser button
// event reaches the client. Patch events of Start and Stop are fired on the calling thread;
// state and status events on the facet's own event thread, cycle events on the channels'
// notification threads.
#pragma once

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mmeasurementfacetsettingspassivescanning.h"
#include "api/QuorinApi/facets/mscanningfacet.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"

class CCoMPassiveScanningFacet
    : public MFacetObjectRoot<CCoMPassiveScanningFacet>,
      public MConfiguredScanningFacet<IMeasurementFacetPassiveScanning,
                                      MMeasurementFacetSettingsPassiveScanning>,
      public IConnectionPointContainerImpl<CCoMPassiveScanningFacet>,
      public IConnectionPointImpl<CCoMPassiveScanningFacet,
                                  &DIID__IMeasurementFacetHandheldScanningEvents>,
      public IConnectionPointImpl<CCoMPassiveScanningFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMPassiveScanningFacet, &IID_IMeasurementFacetPassiveScanning,
                                    &DIID__IMeasurementFacetHandheldScanningEvents> {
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

  CCoMPassiveScanningFacet();
  ~CCoMPassiveScanningFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(); }

  // IMeasurementFacetPassiveScanning: armed or not, no button event is consumed.
  // The client's patches, with their events on the calling thread.
  HRESULT Start(IQuorinApiError** error) override { return MScanningFacetBase::Start(error); }
  HRESULT Stop(IQuorinApiError** error) override { return MScanningFacetBase::Stop(error); }

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }

 private:
  using Events = IConnectionPointImpl<CCoMPassiveScanningFacet,
                                      &DIID__IMeasurementFacetHandheldScanningEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
};
