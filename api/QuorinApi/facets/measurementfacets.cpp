/*
 * Picks the COM class for a facet's interface identifier and creates the object, bound to a root
 * object by context id. Each match goes to the CreateFacet template, which hooks the new object to
 * device state changes before handing it to the caller.
 */
#include "api/QuorinApi/facets/measurementfacets.h"

#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"
#include "api/QuorinApi/facets/ccomhandheldtactilefacet.h"
#include "api/QuorinApi/facets/ccomlocalisercalibrationfacet.h"
#include "api/QuorinApi/facets/ccompassivescanningfacet.h"
#include "api/QuorinApi/facets/ccomscannercalibrationfacet.h"
#include "api/QuorinApi/facets/ccomscanningrawfacet.h"

namespace {

template <class Facet>
HRESULT CreateFacet(DWORD contextId, IUnknown** facet) {
  // CreateInstance returns an object with no reference yet. The CComPtr takes the first one and
  // Detach passes it on, so the caller ends up with exactly one.
  CComObject<Facet>* object = nullptr;
  const HRESULT hr = CComObject<Facet>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> made(object->GetUnknown());  // released when hooking fails
  try {
    object->HookDeviceStateChange(contextId);
  } catch (const MException&) {
    // The exception becomes an HRESULT here, and the out pointer has not been set yet.
    return E_FAIL;
  }
  *facet = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT CreateMeasurementFacetObject(const GUID& facetId, DWORD contextId, IUnknown** facet) {
  if (facet == nullptr) return E_POINTER;
  *facet = nullptr;
  // The out pointer is already null, so a failure below leaves the caller nothing to release.
  if (IsEqualGUID(facetId, IID_IMeasurementFacetHandheldScanning)) {
    return CreateFacet<CCoMHandheldScanningFacet>(contextId, facet);
  }
  if (IsEqualGUID(facetId, IID_IMeasurementFacetHandheldTactile)) {
    return CreateFacet<CCoMHandheldTactileFacet>(contextId, facet);
  }
  if (IsEqualGUID(facetId, IID_IMeasurementFacetLocaliserCalibration)) {
    return CreateFacet<CCoMLocaliserCalibrationFacet>(contextId, facet);
  }
  if (IsEqualGUID(facetId, IID_IMeasurementFacetPassiveScanning)) {
    return CreateFacet<CCoMPassiveScanningFacet>(contextId, facet);
  }
  if (IsEqualGUID(facetId, IID_IMeasurementFacetScanningRaw)) {
    return CreateFacet<CCoMScanningRawFacet>(contextId, facet);
  }
  if (IsEqualGUID(facetId, IID_IMeasurementFacetScannerCalibration)) {
    return CreateFacet<CCoMScannerCalibrationFacet>(contextId, facet);
  }
  // Only main interfaces are compared, so the shared IMeasurementFacet identifier ends here too.
  return E_INVALIDARG;
}
