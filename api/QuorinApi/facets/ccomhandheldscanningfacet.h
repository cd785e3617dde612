// CCoMHandheldScanningFacet: the facet through which a client measures with a laser line
// scanner carried on a localiser. The client configures it, initialises it with the scanning
// channels it wants and arms it; the operator then starts and stops patches with the
// localiser's buttons, and the cycles of each patch wait in the trigger channel until the
// client retrieves them. Patch, state and status events are fired on the facet's own event
// thread (never under the device's lock), cycle events on the channels' notification threads.
#pragma once

#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mmeasurementfacetsettingshandheldscanning.h"
#include "api/QuorinApi/facets/mscanningfacet.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/provideclassinfo.h"

class CCoMHandheldScanningFacet
    : public MFacetObjectRoot<CCoMHandheldScanningFacet>,
      public MConfiguredScanningFacet<IMeasurementFacetHandheldScanning,
                                      MMeasurementFacetSettingsHandheldScanning>,
      public IConnectionPointContainerImpl<CCoMHandheldScanningFacet>,
      public IConnectionPointImpl<CCoMHandheldScanningFacet,
                                  &DIID__IMeasurementFacetHandheldScanningEvents>,
      public IConnectionPointImpl<CCoMHandheldScanningFacet, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMHandheldScanningFacet, &IID_IMeasurementFacetHandheldScanning,
                                    &DIID__IMeasurementFacetHandheldScanningEvents> {
 public:
  BEGIN_COM_MAP(CCoMHandheldScanningFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetHandheldScanning)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetConfiguration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMHandheldScanningFacet)
    CONNECTION_POINT_ENTRY(DIID__IMeasurementFacetHandheldScanningEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  CCoMHandheldScanningFacet();
  ~CCoMHandheldScanningFacet() override;
  // Leaves a Ready or Measuring run this facet owns; an error is logged and dropped.
  void FinalRelease() { ReleaseFacet(); }

  // Whether an incoming button event belongs to a trigger configured with event configured.
  static bool ButtonEventMatches(ButtonEvent incoming, ButtonEvent configured);

  // From the measurement device
  // While armed: the start trigger's exact event starts a patch in Ready, the stop trigger's
  // stops it in Measuring; the events related to a trigger's are consumed as well. The patch
  // starts or stops through RunActivated (an event that waits for a client's activation call
  // acts only if the facet is still armed then).
  bool OnLocaliserButtonEvent(BYTE button, ButtonEvent event) override;

 private:
  // What a consumed button event does, when the facet is (still) armed.
  void ActOnButton(BYTE button, ButtonEvent event,
                   const MMeasurementFacetSettingsHandheldScanning& settings);

  using Events = IConnectionPointImpl<CCoMHandheldScanningFacet,
                                      &DIID__IMeasurementFacetHandheldScanningEvents>;

  void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) override {
    Events::FireDispatch(dispid, arguments);
  }
};
