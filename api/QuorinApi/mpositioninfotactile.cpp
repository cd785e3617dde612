/*
 * Adds a probe transform and a 1D item value to the base position, each stored together with its
 * status and marked invalid until it is set.
 */
#include "api/QuorinApi/mpositioninfotactile.h"

MPositionInfoTactile::MPositionInfoTactile() { ResetTactile(); }

void MPositionInfoTactile::Reset() {
  MPositionInfo::Reset();
  ResetTactile();
}

// Touches only the members of this class, so the constructor need not reset the base again.
void MPositionInfoTactile::ResetTactile() {
  m_probeTransform = GetUnsetTransform();
  m_probeStatus = kInvalidStatus;
  m_item1DValue = 0.0;
  m_item1DStatus = kInvalidStatus;
}

void MPositionInfoTactile::SetProbeTransform(const MTransform3D& transform, DWORD status) {
  m_probeTransform = transform;
  m_probeStatus = status;
}

void MPositionInfoTactile::SetItem1D(double value, DWORD status) {
  m_item1DValue = value;
  m_item1DStatus = status;
}
