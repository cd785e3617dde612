/*
 * Serves one raw scan stripe to the client. The object owns the stripe and keeps the patch number
 * beside it; apart from that number, each getter hands the bare stripe pointer to the shared
 * stripecycle helpers, which do the reading and the checking of arguments. The lock is held across
 * the helper call, because a SetCycle in between would free the stripe being read.
 */
#include "api/QuorinApi/facets/ccomcyclescanningraw.h"

#include "api/QuorinApi/facets/stripecycleaccess.h"

// Ownership passes to this object, so the caller must not delete the stripe afterwards. A stripe
// set earlier is released by the reset.
void CCoMCycleScanningRaw::SetCycle(MScanStripe2D* stripe, ULONG patchNumber) {
  ObjectLock lock(this);
  m_stripe.reset(stripe);
  m_patchNumber = patchNumber;
}

HRESULT CCoMCycleScanningRaw::GetCycleNumber(ULONG* cycleNumber) {
  ObjectLock lock(this);
  return stripecycle::GetCycleNumber(m_stripe.get(), cycleNumber);
}

// Needs no stripe: before SetCycle it reports the initial 0.
HRESULT CCoMCycleScanningRaw::GetPatchNumber(ULONG* patchNumber) {
  if (patchNumber == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *patchNumber = m_patchNumber;
  return S_OK;
}

HRESULT CCoMCycleScanningRaw::GetChannelNumber(ULONG* channelNumber) {
  ObjectLock lock(this);
  return stripecycle::GetChannelNumber(m_stripe.get(), channelNumber);
}

HRESULT CCoMCycleScanningRaw::GetFieldOfView(FieldOfView* fieldOfView) {
  ObjectLock lock(this);
  return stripecycle::GetFieldOfView(m_stripe.get(), fieldOfView);
}

HRESULT CCoMCycleScanningRaw::GetRegionOfInterest(ULONG size, ULONG* length,
                                                  Position2D* vertices, ULONG* requiredSize) {
  ObjectLock lock(this);
  return stripecycle::GetRegionOfInterest(m_stripe.get(), size, length, vertices, requiredSize);
}

HRESULT CCoMCycleScanningRaw::GetScannerPointsRaw(ULONG size, ULONG* length,
                                                  ScanPointRaw* scannerPoints,
                                                  ULONG* requiredSize) {
  ObjectLock lock(this);
  return stripecycle::GetScannerPointsRaw(m_stripe.get(), size, length, scannerPoints,
                                          requiredSize);
}

HRESULT CCoMCycleScanningRaw::GetStripeAsBlob(VARIANT* pVariant) {
  ObjectLock lock(this);
  return stripecycle::GetStripeAsBlob(m_stripe.get(), pVariant);
}
