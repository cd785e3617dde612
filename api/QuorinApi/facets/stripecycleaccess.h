// The accessors that the scanning cycle and the raw scanning cycle share, on the cycle's stripe
// (null when the cycle has none). The caller holds the cycle's lock. Array accessors follow the
// cycles' protocol: length (required) and requiredSize (when given) are 0 first; no stripe
// gives E_FAIL; requiredSize becomes the number n of elements the cycle has; an array of fewer
// than n elements gives E_INVALIDARG and is not written; else n elements are written.
#pragma once

#include "api/interfaces/quorinapicycles.h"
#include "framework/scandata/mscanstripe2d.h"

namespace stripecycle {

// The protocol after length and requiredSize were set to 0 and the stripe was found: S_OK to
// go on writing n elements into array (then length is n).
HRESULT BeginArray(ULONG size, ULONG* length, const void* array, ULONG* requiredSize, ULONG n);

// The stripe's trigger number.
HRESULT GetCycleNumber(const MScanStripe2D* stripe, ULONG* cycleNumber);
HRESULT GetChannelNumber(const MScanStripe2D* stripe, ULONG* channelNumber);
// The bounding box of the region of interest; of no size at (0, 0) without a region.
HRESULT GetFieldOfView(const MScanStripe2D* stripe, FieldOfView* fieldOfView);
// A null vertices pointer gives E_POINTER.
HRESULT GetRegionOfInterest(const MScanStripe2D* stripe, ULONG size, ULONG* length,
                            Position2D* vertices, ULONG* requiredSize);
// The points as the scanner delivered them: (x, y, z), intensity / 255, quality, time stamp.
HRESULT GetScannerPointsRaw(const MScanStripe2D* stripe, ULONG size, ULONG* length,
                            ScanPointRaw* scannerPoints, ULONG* requiredSize);
// The stripe's binary form as a VT_UI1 array; E_FAIL when it cannot be written, E_OUTOFMEMORY
// when the array cannot be made.
HRESULT GetStripeAsBlob(const MScanStripe2D* stripe, VARIANT* pVariant);

}  // namespace stripecycle
