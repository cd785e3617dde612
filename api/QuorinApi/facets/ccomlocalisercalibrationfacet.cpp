/*
 * Keeps a small facet working that can report device state and localiser properties but cannot
 * start a run. Its methods ask for the device first, and errors leave through the same guards as
 * in the other facets.
 */
#include "api/QuorinApi/facets/ccomlocalisercalibrationfacet.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMLocaliserCalibrationFacet);

HRESULT CCoMLocaliserCalibrationFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMLocaliserCalibrationFacet::Initialise(ULONG, Channel*, IQuorinApiError** error) {
  FLOW_METHOD(CCoMLocaliserCalibrationFacet, "Initialise");
  // The return type is spelled out because the body only throws; without it the lambda would be
  // deduced to return void.
  return GuardComMethod(error, [&]() -> HRESULT {
    RequireDevice(flowScope_);
    FLOW_THROW_ERROR("NotSupported");
  });
}

HRESULT CCoMLocaliserCalibrationFacet::Disable(IQuorinApiError** error) {
  FLOW_METHOD(CCoMLocaliserCalibrationFacet, "Disable");
  return GuardComMethod(error, [&] {
    Revoke();
    // The id is 0 because this facet never receives a run of its own.
    Cleanup(0);
    return S_OK;
  });
}

HRESULT CCoMLocaliserCalibrationFacet::GetLocaliserProperties(BSTR* descriptionXml,
                                                              IQuorinApiError** error) {
  FLOW_METHOD(CCoMLocaliserCalibrationFacet, "GetLocaliserProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    *descriptionXml = ToBstr(device->GetLocaliserProperties()).Detach();
    return S_OK;
  });
}
