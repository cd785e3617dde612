/*
 * Answers a client's queries about one scanned stripe from the state that SetCycle stores: the
 * stripe, its velocity information and the patch number. Queries that need only simple stripe data
 * are passed to the stripecycle helpers, while poses, attitude and points are assembled here.
 * GetPoints first checks the pose statuses, then converts the stripe to 3D and pairs each result
 * with its source point to add intensity and quality. SetCycle has to come first, since the poses,
 * attitude and points fail with E_FAIL while there is no stripe.
 */
#include "api/QuorinApi/facets/ccomcyclehandheldscanning.h"

#include <limits>

#include "api/QuorinApi/facets/ccomcyclehandheldtactile.h"
#include "api/QuorinApi/facets/stripecycleaccess.h"
#include "api/QuorinApi/pipeline/mconvertorscanstripe2dto3d.h"
#include "framework/core/itemstatus.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMCycleHandheldScanning);

namespace {

// Marks output fields that have no value. NaN is unequal even to itself, so a reader has to test
// for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The object owns the stripe from here on. All three values change under one lock, so no accessor
// can combine a stripe with another cycle's patch number.
void CCoMCycleHandheldScanning::SetCycle(MScanStripe2D* stripe,
                                         std::shared_ptr<const MVelocityInfo> velocity,
                                         ULONG patchNumber) {
  ObjectLock lock(this);
  m_stripe.reset(stripe);
  m_velocity = std::move(velocity);
  m_patchNumber = patchNumber;
}

// No check is made here: a missing stripe reaches the helper as a null pointer, and the helper
// decides the result.
HRESULT CCoMCycleHandheldScanning::GetCycleNumber(ULONG* cycleNumber) {
  ObjectLock lock(this);
  return stripecycle::GetCycleNumber(m_stripe.get(), cycleNumber);
}

// Needs no stripe; before SetCycle it reports the initial 0.
HRESULT CCoMCycleHandheldScanning::GetPatchNumber(ULONG* patchNumber) {
  if (patchNumber == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *patchNumber = m_patchNumber;
  return S_OK;
}

// The tool pose is the location of the laser plane. An invalid status does not fail the call; it
// goes into the pose item's making together with the location.
HRESULT CCoMCycleHandheldScanning::GetToolPose(CycleItem6D* pose) {
  if (pose == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  const MPositionInfoScanning& position = m_stripe->GetPositionInfo();
  *pose = CCoMCycleHandheldTactile::GetPoseItem(position.GetLaserPlaneLocation(),
                                                position.GetLaserPlaneLocationStatus());
  return S_OK;
}

// Works like GetToolPose but takes the machine location, which has its own status.
HRESULT CCoMCycleHandheldScanning::GetMountPose(CycleItem6D* pose) {
  if (pose == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  const MPositionInfoScanning& position = m_stripe->GetPositionInfo();
  *pose = CCoMCycleHandheldTactile::GetPoseItem(position.GetMachineLocation(),
                                                position.GetMachineLocationStatus());
  return S_OK;
}

HRESULT CCoMCycleHandheldScanning::GetChannelNumber(ULONG* channelNumber) {
  ObjectLock lock(this);
  return stripecycle::GetChannelNumber(m_stripe.get(), channelNumber);
}

// The caller must hold the lock and have checked m_stripe, which is dereferenced here
// unconditionally. The derivatives count only for a non-zero patch number: with invalid
// derivatives but valid locations, patch 0 is usable and patch 3 is not.
bool CCoMCycleHandheldScanning::ArePosesUsable() const {
  const MPositionInfoScanning& position = m_stripe->GetPositionInfo();
  return IsStatusValid(position.GetLaserPlaneLocationStatus()) &&
         IsStatusValid(position.GetMachineLocationStatus()) &&
         (m_patchNumber == 0 || IsStatusValid(position.GetDerivativesStatus()));
}

HRESULT CCoMCycleHandheldScanning::GetPoints(ULONG size, ULONG* length, ScanPoint3D* points,
                                             ULONG* requiredSize) {
  FLOW_METHOD(CCoMCycleHandheldScanning, "GetPoints");
  if (length == nullptr) return E_POINTER;
  *length = 0;
  if (requiredSize != nullptr) *requiredSize = 0;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  if (!ArePosesUsable()) return S_OK;
  // The convertor is given plain pointers to the members, so the lock has to stay held until the
  // last use of it in the loop below.
  MConvertorScanStripe2DTo3D convertor(m_stripe.get(), m_velocity.get());
  // The calling thread's working array, its storage kept for the next cycles it asks.
  thread_local MArray<MPoint3D> converted;
  try {
    convertor.GetConvertedData(converted, false, m_patchNumber != 0);
  } catch (const MException&) {
    // The exception is turned into a result code because it must not cross the COM boundary.
    FLOW_DISMISSED();
    return E_FAIL;
  }
  // The number of points is known only after the conversion, so even a call that BeginArray ends
  // early has paid for it.
  const ULONG n = static_cast<ULONG>(converted.GetSize());
  const HRESULT hr = stripecycle::BeginArray(size, length, points, requiredSize, n);
  if (hr != S_OK) return hr;
  // The converted points are the accepted stripe points, in the stripe's order.
  const MScanStripe2D& stripe = *m_stripe;
  // With equal counts nothing was left out, and the loop can pair by index without asking the
  // convertor about each point.
  const bool oneToOne = converted.GetSize() == stripe.GetSize();
  int source = 0;
  for (int i = 0; i < converted.GetSize(); ++i, ++source) {
    // Moves past stripe points that the conversion left out. With five stripe points of which
    // index 1 is rejected, the four converted points 0, 1, 2, 3 pair with sources 0, 2, 3, 4.
    while (!oneToOne && source < stripe.GetSize() && !convertor.IsPointAccepted(stripe[source])) {
      ++source;
    }
    const MPoint3D& p = converted[i];
    ScanPoint3D& out = points[i];
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    // If the stripe runs out first, the position is still delivered, with NaN for intensity and
    // quality instead of a read past the end.
    const bool paired = source < stripe.GetSize();
    // Scales the intensity so that 255 becomes 1.0 and 51 becomes 0.2.
    out.intensity = paired ? stripe[source].GetIntensity() / 255.0 : kNaN;
    out.quality = paired ? stripe[source].GetQuality() : kNaN;
    out.normal[0] = out.normal[1] = out.normal[2] = kNaN;
    out.drawRadius = kNaN;
  }
  return S_OK;
}

HRESULT CCoMCycleHandheldScanning::GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                                               ULONG* requiredSize) {
  if (length == nullptr) return E_POINTER;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  const MPositionInfo::MAttitudeArray& values = m_stripe->GetPositionInfo().GetAttitude();
  // Any result other than S_OK, success codes included, ends the call before the client's array is
  // written.
  const HRESULT hr = stripecycle::BeginArray(size, length, attitude, requiredSize,
                                static_cast<ULONG>(values.GetSize()));
  if (hr != S_OK) return hr;
  for (int i = 0; i < values.GetSize(); ++i) {
    attitude[i].value = values[i].Value;
    attitude[i].status = values[i].Status;
  }
  return S_OK;
}

// Delivers the stripe's points without asking whether the conversion accepts them, so there can be
// more of them than GetPoints returns, and indices need not match.
HRESULT CCoMCycleHandheldScanning::GetScannerPoints(ULONG size, ULONG* length,
                                                    ScanPoint2D* scannerPoints,
                                                    ULONG* requiredSize) {
  if (length == nullptr) return E_POINTER;
  *length = 0;
  if (requiredSize != nullptr) *requiredSize = 0;
  ObjectLock lock(this);
  if (!m_stripe) return E_FAIL;
  const MScanStripe2D& stripe = *m_stripe;
  const HRESULT hr = stripecycle::BeginArray(size, length, scannerPoints, requiredSize,
                                static_cast<ULONG>(stripe.GetSize()));
  if (hr != S_OK) return hr;
  for (int i = 0; i < stripe.GetSize(); ++i) {
    const MScanPoint2D& p = stripe[i];
    // The 2D position consists of the x and z coordinates; y is not passed on.
    scannerPoints[i] = ScanPoint2D{{p.GetCoordinate().x, p.GetCoordinate().z},
                                   p.GetIntensity() / 255.0,
                                   p.GetQuality()};
  }
  return S_OK;
}

HRESULT CCoMCycleHandheldScanning::GetScannerPointsRaw(ULONG size, ULONG* length,
                                                       ScanPointRaw* scannerPoints,
                                                       ULONG* requiredSize) {
  ObjectLock lock(this);
  return stripecycle::GetScannerPointsRaw(m_stripe.get(), size, length, scannerPoints,
                                          requiredSize);
}

HRESULT CCoMCycleHandheldScanning::GetFieldOfView(FieldOfView* fieldOfView) {
  ObjectLock lock(this);
  return stripecycle::GetFieldOfView(m_stripe.get(), fieldOfView);
}

HRESULT CCoMCycleHandheldScanning::GetRegionOfInterest(ULONG size, ULONG* length,
                                                       Position2D* vertices,
                                                       ULONG* requiredSize) {
  ObjectLock lock(this);
  return stripecycle::GetRegionOfInterest(m_stripe.get(), size, length, vertices, requiredSize);
}

// The lock is held while the helper works, so SetCycle cannot replace the stripe in the meantime.
HRESULT CCoMCycleHandheldScanning::GetStripeAsBlob(VARIANT* pVariant) {
  ObjectLock lock(this);
  return stripecycle::GetStripeAsBlob(m_stripe.get(), pVariant);
}
