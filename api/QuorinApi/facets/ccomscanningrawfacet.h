// CCoMScanningRawFacet: scanning with the laser scanner alone. The client initialises it with
// a scanning tracking channel, a scanning trigger channel or both and brackets the scans of
// interest with Start and Stop; each cycle holds one scan line as the scanner delivered it.
// Tracking cycles flow from initialisation on, trigger cycles per patch. Patch events of Start
// and Stop are fired on the calling thread; state and status events on the facet's own event
// thread, cycle events on the channels' notification threads.
#pragma once

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mscanningfacet.h"
#include "api/QuorinApi/facets/mscanningrawfacetbase.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"

class CCoMScanningRawFacet
    : public MFacetObjectRoot<CCoMScanningRawFacet>,
      public MScanningFacet<MScanningRawFacetBase, IMeasurementFacetScanningRaw>,
      public IConnectionPointContainerImpl<CCoMScanningRawFacet>,
      public IConnectionPointImpl<CCoMScanningRawFacet,
                                  &DIID__IMeasurementFacetHandheldScanningEvents>,
      public IConnectionPointImpl<CCoMScanningRawFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMScanningRawFacet, &IID_IMeasurementFacetScanningRaw,
                                    &DIID__IMeasurementFacetHandheldScanningEvents> {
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

  // IMeasurementFacetScanningRaw
  // The client's patches, with their events on the calling thread.
  HRESULT Start(IQuorinApiError** error) override { return MScanningFacetBase::Start(error); }
  HRESULT Stop(IQuorinApiError** error) override { return MScanningFacetBase::Stop(error); }

  // From the measurement device
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void Activate(LONG measurementId) override { CommonActivate(measurementId); }

 private:
  using Events = IConnectionPointImpl<CCoMScanningRawFacet,
                                      &DIID__IMeasurementFacetHandheldScanningEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
};
