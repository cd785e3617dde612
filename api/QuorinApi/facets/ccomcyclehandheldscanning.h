// CCoMCycleHandheldScanning: one measured line of the laser scanner with the localiser poses at
// which it was taken, as the scanning facets hand it to the client. The cycle keeps the 2D
// stripe and converts it to 3D points on every GetPoints call, on the caller's thread, with
// velocity compensation for trigger cycles (patch number not 0). The creator fills it once,
// before any other thread can reach it; the accessors are serialised by the object's lock.
#pragma once

#include <memory>

#include "api/QuorinApi/mvelocityinfo.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "api/interfaces/quorinapicycles.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/com/comobject.h"

class CCoMCycleHandheldScanning : public CComObjectRootEx<CComMultiThreadModel>,
                                  public ICycleScanningRawInternal,
                                  public ICycleScanningInternal {
 public:
  BEGIN_COM_MAP(CCoMCycleHandheldScanning)
    COM_INTERFACE_ENTRY(ICycleScanningRawInternal)
    COM_INTERFACE_ENTRY(ICycleScanning)
    COM_INTERFACE_ENTRY(ICycle)
    COM_INTERFACE_ENTRY(ICycleScanningInternal)
  END_COM_MAP()

  // Takes the stripe; keeps the velocity information's own clone (may be null). patchNumber is
  // 0 for a tracking cycle.
  void SetCycle(MScanStripe2D* stripe, const MVelocityInfo* velocity, ULONG patchNumber);

  HRESULT GetCycleNumber(ULONG* cycleNumber) override;
  HRESULT GetPatchNumber(ULONG* patchNumber) override;
  HRESULT GetToolPose(CycleItem6D* pose) override;
  HRESULT GetMountPose(CycleItem6D* pose) override;
  HRESULT GetChannelNumber(ULONG* channelNumber) override;
  // One point per converted point; no points (S_OK) when the poses are not usable. E_FAIL
  // when the conversion fails.
  HRESULT GetPoints(ULONG size, ULONG* length, ScanPoint3D* points, ULONG* requiredSize) override;
  HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                      ULONG* requiredSize) override;
  HRESULT GetScannerPoints(ULONG size, ULONG* length, ScanPoint2D* scannerPoints,
                           ULONG* requiredSize) override;
  // The bounding box of the region of interest.
  HRESULT GetFieldOfView(FieldOfView* fieldOfView) override;
  HRESULT GetRegionOfInterest(ULONG size, ULONG* length, Position2D* vertices,
                              ULONG* requiredSize) override;
  HRESULT GetScannerPointsRaw(ULONG size, ULONG* length, ScanPointRaw* scannerPoints,
                              ULONG* requiredSize) override;
  // E_FAIL when the stripe cannot be written, E_OUTOFMEMORY when the array cannot be made.
  HRESULT GetStripeAsBlob(VARIANT* pVariant) override;

 private:
  bool ArePosesUsable() const;

  MPipeline::StripePtr m_stripe;
  std::unique_ptr<MVelocityInfo> m_velocity;
  ULONG m_patchNumber = 0;
};
