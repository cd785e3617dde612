// MPositionInfoTactile: the localiser position of the scanner-less case extended by the probe
// pose and a one-dimensional measured value (the tool-tip radius), each with its own status
// word. It has no stored form.
#pragma once

#include "framework/core/itemstatus.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mpositioninfo.h"
#include "platform/types/wintypes.h"

class MPositionInfoTactile : public MPositionInfo {
 public:
  // The status of a part that holds no measurement: severity "no data".
  static constexpr DWORD kInvalidStatus = StatusNoData;

  MPositionInfoTactile();
  MPositionInfoTactile(const MPositionInfoTactile&) = default;
  MPositionInfoTactile& operator=(const MPositionInfoTactile&) = default;

  // Resets the position part and the tactile part: a probe transform of NaNs, value 0.0 and
  // the invalid status for both.
  void Reset();

  void SetProbeTransform(const MTransform3D& transform, DWORD status);
  const MTransform3D& GetProbeTransform() const { return m_probeTransform; }
  DWORD GetProbeStatus() const { return m_probeStatus; }
  void SetItem1D(double value, DWORD status);
  double GetItem1DValue() const { return m_item1DValue; }
  DWORD GetItem1DStatus() const { return m_item1DStatus; }

 private:
  void ResetTactile();

  MTransform3D m_probeTransform;
  DWORD m_probeStatus = kInvalidStatus;
  double m_item1DValue = 0.0;
  DWORD m_item1DStatus = kInvalidStatus;
};
