/*
 * Copies parts of a scan stripe into a COM caller's variables, arrays or variant and reports
 * through HRESULTs. The single-value accessors check the output pointer before the stripe, so a
 * null pointer gives E_POINTER even without a stripe. The array accessors clear the counts, look
 * for the stripe and let BeginArray settle the size before they write an element.
 */
#include "api/QuorinApi/facets/stripecycleaccess.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "framework/filers/mfiler.h"
#include "framework/filers/mstreamfiler.h"
#include "framework/math/mlightarray.h"
#include "platform/oleaut/safearray.h"

namespace stripecycle {

namespace {

// Steps 1 and 2 of the array protocol.
HRESULT ClearArray(ULONG* length, ULONG* requiredSize) {
  if (length == nullptr) return E_POINTER;
  *length = 0;
  if (requiredSize != nullptr) *requiredSize = 0;
  return S_OK;
}

}  // namespace

// requiredSize is set before the size is checked, so a caller can ask first: with size 0 and n = 5
// it gets E_INVALIDARG and requiredSize 5, then calls again with room for 5. With n = 0 a null
// array is accepted.
HRESULT BeginArray(ULONG size, ULONG* length, const void* array, ULONG* requiredSize, ULONG n) {
  if (requiredSize != nullptr) *requiredSize = n;
  if (size < n) return E_INVALIDARG;
  if (n > 0 && array == nullptr) return E_POINTER;
  *length = n;
  return S_OK;
}

HRESULT GetCycleNumber(const MScanStripe2D* stripe, ULONG* cycleNumber) {
  if (cycleNumber == nullptr) return E_POINTER;
  if (stripe == nullptr) return E_FAIL;
  *cycleNumber = static_cast<ULONG>(stripe->GetTriggerNumber());
  return S_OK;
}

HRESULT GetChannelNumber(const MScanStripe2D* stripe, ULONG* channelNumber) {
  if (channelNumber == nullptr) return E_POINTER;
  if (stripe == nullptr) return E_FAIL;
  *channelNumber = static_cast<ULONG>(stripe->GetChannelNumber());
  return S_OK;
}

HRESULT GetFieldOfView(const MScanStripe2D* stripe, FieldOfView* fieldOfView) {
  if (fieldOfView == nullptr) return E_POINTER;
  if (stripe == nullptr) return E_FAIL;
  const MArray<MPoint2D>& region = stripe->GetRegionOfInterest();
  if (region.GetSize() == 0) {  // no region: a field of view of no size
    *fieldOfView = FieldOfView{{0, 0}, 0, 0};
    return S_OK;
  }
  // The extremes start inverted, so the first vertex replaces all four. Vertices (0, 0), (4, 0)
  // and (4, 2) give the centre (2, 1) and the size 4 by 2.
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  for (int i = 0; i < region.GetSize(); ++i) {
    minX = std::min(minX, region[i].x);
    maxX = std::max(maxX, region[i].x);
    minY = std::min(minY, region[i].y);
    maxY = std::max(maxY, region[i].y);
  }
  *fieldOfView = FieldOfView{{(minX + maxX) / 2, (minY + maxY) / 2}, maxX - minX, maxY - minY};
  return S_OK;
}

HRESULT GetRegionOfInterest(const MScanStripe2D* stripe, ULONG size, ULONG* length,
                            Position2D* vertices, ULONG* requiredSize) {
  HRESULT hr = ClearArray(length, requiredSize);
  if (hr != S_OK) return hr;
  // Checked ahead of the stripe and the size, so even a call that only asks for the size needs a
  // non-null pointer here.
  if (vertices == nullptr) return E_POINTER;
  if (stripe == nullptr) return E_FAIL;
  const MArray<MPoint2D>& region = stripe->GetRegionOfInterest();
  hr = BeginArray(size, length, vertices, requiredSize, static_cast<ULONG>(region.GetSize()));
  if (hr != S_OK) return hr;
  for (int i = 0; i < region.GetSize(); ++i) vertices[i] = Position2D{region[i].x, region[i].y};
  return S_OK;
}

HRESULT GetScannerPointsRaw(const MScanStripe2D* stripe, ULONG size, ULONG* length,
                            ScanPointRaw* scannerPoints, ULONG* requiredSize) {
  HRESULT hr = ClearArray(length, requiredSize);
  if (hr != S_OK) return hr;
  if (stripe == nullptr) return E_FAIL;
  hr = BeginArray(size, length, scannerPoints, requiredSize, static_cast<ULONG>(stripe->GetSize()));
  if (hr != S_OK) return hr;
  for (int i = 0; i < stripe->GetSize(); ++i) {
    const MScanPoint2D& p = (*stripe)[i];
    const MPoint3D& c = p.GetCoordinate();
    // Intensity is scaled by 255: 51 becomes 0.2 and 255 becomes 1.0.
    scannerPoints[i] = ScanPointRaw{{c.x, c.y, c.z},
                                    p.GetIntensity() / 255.0,
                                    p.GetQuality(),
                                    p.GetRelativeCaptureTime()};
  }
  return S_OK;
}

HRESULT GetStripeAsBlob(const MScanStripe2D* stripe, VARIANT* pVariant) {
  if (pVariant == nullptr) return E_POINTER;
  if (stripe == nullptr) return E_FAIL;
  MLightArray<unsigned char> bytes;
  IOutFilerLightStream writer(&bytes);
  MFiler filer(nullptr, &writer);
  if (!stripe->WriteBinary(filer)) return E_FAIL;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.GetSize()));
  if (array == nullptr) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    // Until the variant takes it over, the array belongs to this function and must be destroyed on
    // failure.
    SafeArrayDestroy(array);
    return E_OUTOFMEMORY;
  }
  if (bytes.GetSize() > 0) std::memcpy(data, bytes.GetData(), bytes.GetSize());
  SafeArrayUnaccessData(array);
  // The old content goes only once the new array is filled, so a failure leaves the caller's
  // variant unchanged. VariantClear reads the variant's type, so the caller must pass an
  // initialised one.
  VariantClear(pVariant);
  pVariant->vt = VT_ARRAY | VT_UI1;
  pVariant->parray = array;
  return S_OK;
}

}  // namespace stripecycle
