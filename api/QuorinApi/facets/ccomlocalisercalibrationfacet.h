// CCoMLocaliserCalibrationFacet: the deprecated localiser calibration facet, kept for old
// clients. It reports the device's state and the localiser's property document; Initialise
// always fails, so it never owns a run (localiser calibration goes through the root object's
// calibration handles). It has no events.
#pragma once

#include "api/QuorinApi/facets/mdeferredrelease.h"
#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comobject.h"

class CCoMLocaliserCalibrationFacet : public MFacetObjectRoot<CCoMLocaliserCalibrationFacet>,
                                      public MHandheldFacetBase,
                                      public IMeasurementFacetLocaliserCalibration {
 public:
  BEGIN_COM_MAP(CCoMLocaliserCalibrationFacet)
    COM_INTERFACE_ENTRY(IMeasurementFacetLocaliserCalibration)
    COM_INTERFACE_ENTRY(IMeasurementFacet)
  END_COM_MAP()

  // IMeasurementFacet
  HRESULT GetState(DeviceState* state, IQuorinApiError** error) override;
  // "NotSupported", or "ApiUnavailable" without a device; the device is not touched.
  HRESULT Initialise(ULONG channelListSize, Channel* channelList,
                     IQuorinApiError** error) override;
  HRESULT Disable(IQuorinApiError** error) override;
  // IMeasurementFacetLocaliserCalibration
  HRESULT GetLocaliserProperties(BSTR* descriptionXml, IQuorinApiError** error) override;

  // Nothing reaches or leaves this facet.
  bool OnLocaliserButtonEvent(BYTE, ButtonEvent) override { return false; }
  void OnStatusMessage(const MString&) override {}
  void OnStateChange(DeviceState) override {}
  void Activate(LONG) override {}
  void Revoke() override {}
  void RaiseEventStateChange(DeviceState) override {}
  void RaiseEventStatusMessage(const MString&) override {}
};
