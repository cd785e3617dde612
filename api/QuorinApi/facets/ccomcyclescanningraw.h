// CCoMCycleScanningRaw: one scan line of the raw scanning facet as the scanner delivered it,
// without localiser poses: its points with intensity, quality and time stamp, its channel,
// trigger number and region of interest, and the patch it belongs to (0 for a tracking cycle).
// The cycle creator fills it once, before any other thread can reach it; the accessors are
// serialised by the object's lock.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/stripes.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comobject.h"

class CCoMCycleScanningRaw : public CComObjectRootEx<CComMultiThreadModel>,
                             public ICycleScanningRaw,
                             public ICycleScanningInternal {
 public:
  BEGIN_COM_MAP(CCoMCycleScanningRaw)
    COM_INTERFACE_ENTRY(ICycleScanningRaw)
    COM_INTERFACE_ENTRY(ICycle)
    COM_INTERFACE_ENTRY(ICycleScanningInternal)
  END_COM_MAP()

  // Takes the stripe.
  void SetCycle(MScanStripe2D* stripe, ULONG patchNumber);

  HRESULT GetCycleNumber(ULONG* cycleNumber) override;
  HRESULT GetPatchNumber(ULONG* patchNumber) override;
  HRESULT GetChannelNumber(ULONG* channelNumber) override;
  HRESULT GetFieldOfView(FieldOfView* fieldOfView) override;
  HRESULT GetRegionOfInterest(ULONG size, ULONG* length, Position2D* vertices,
                              ULONG* requiredSize) override;
  HRESULT GetScannerPointsRaw(ULONG size, ULONG* length, ScanPointRaw* scannerPoints,
                              ULONG* requiredSize) override;
  HRESULT GetStripeAsBlob(VARIANT* pVariant) override;

 private:
  MPipeline::StripePtr m_stripe;
  ULONG m_patchNumber = 0;
};
