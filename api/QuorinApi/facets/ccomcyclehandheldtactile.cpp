/*
 * Answers a client's questions about one tactile measurement from a single stored record.
 * SetPosition copies the record in; the getters copy values out under the same object lock, so a
 * client holds no reference into the record. Poses pass through GetPoseItem, which splits a
 * transform into axes and position. A status travels beside each pose, radius and attitude value,
 * and the getters return S_OK whatever that status says, so the client has to read it.
 */
#include "api/QuorinApi/facets/ccomcyclehandheldtactile.h"

#include "framework/core/tracing.h"

FLOW_CLASS(CCoMCycleHandheldTactile);

void CCoMCycleHandheldTactile::SetPosition(const MPositionInfoTactile& position) {
  ObjectLock lock(this);
  m_position = position;
}

HRESULT CCoMCycleHandheldTactile::GetCycleNumber(ULONG* cycleNumber) {
  FLOW_METHOD(CCoMCycleHandheldTactile, "GetCycleNumber");
  if (cycleNumber == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *cycleNumber = static_cast<ULONG>(m_position.GetIndex());
  return S_OK;
}

HRESULT CCoMCycleHandheldTactile::GetProbeTipPose(CycleItem6D* probeTipPose) {
  FLOW_METHOD(CCoMCycleHandheldTactile, "GetProbeTipPose");
  if (probeTipPose == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *probeTipPose = GetPoseItem(m_position.GetProbeTransform(), m_position.GetProbeStatus());
  return S_OK;
}

HRESULT CCoMCycleHandheldTactile::GetProbeTipRadius(CycleItem1D* probeTipRadius) {
  FLOW_METHOD(CCoMCycleHandheldTactile, "GetProbeTipRadius");
  if (probeTipRadius == nullptr) return E_POINTER;
  ObjectLock lock(this);
  probeTipRadius->value = m_position.GetItem1DValue();
  probeTipRadius->status = m_position.GetItem1DStatus();
  return S_OK;
}

HRESULT CCoMCycleHandheldTactile::GetMountPose(CycleItem6D* mountPose) {
  FLOW_METHOD(CCoMCycleHandheldTactile, "GetMountPose");
  if (mountPose == nullptr) return E_POINTER;
  ObjectLock lock(this);
  *mountPose =
      GetPoseItem(m_position.GetMachineLocation(), m_position.GetMachineLocationStatus());
  return S_OK;
}

// A client can ask for the size first: with three stored values and size 0, requiredSize receives
// 3 and the call returns E_INVALIDARG, leaving length and attitude untouched. Even this query
// needs a valid length pointer.
HRESULT CCoMCycleHandheldTactile::GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                                              ULONG* requiredSize) {
  if (length == nullptr) return E_POINTER;
  ObjectLock lock(this);
  const MPositionInfo::MAttitudeArray& values = m_position.GetAttitude();
  const ULONG count = static_cast<ULONG>(values.GetSize());
  if (requiredSize != nullptr) *requiredSize = count;
  if (size < count) return E_INVALIDARG;
  // An empty array needs no buffer: with count 0 a null attitude is accepted and length becomes 0.
  if (count > 0 && attitude == nullptr) return E_POINTER;
  *length = count;
  for (ULONG i = 0; i < count; ++i) {
    attitude[i].value = values[static_cast<int>(i)].Value;
    attitude[i].status = values[static_cast<int>(i)].Status;
  }
  return S_OK;
}

CycleItem6D CCoMCycleHandheldTactile::GetPoseItem(const MTransform3D& pose, DWORD status) {
  CycleItem6D item{};
  // Each pass copies one row across all four columns, so pose(1, 3) ends up in position[1].
  for (int r = 0; r < 3; ++r) {
    item.axisX[r] = pose(r, 0);
    item.axisY[r] = pose(r, 1);
    item.axisZ[r] = pose(r, 2);
    item.position[r] = pose(r, 3);
  }
  item.status = status;
  return item;
}
