#include "api/QuorinApi/pipeline/toolpose.h"

#include <limits>

namespace {

// Rows 0 to 2 NaN, last row 0 0 0 1.
MTransform3D MakeUnqualifiedTool() {
  MTransform3D tool;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) tool(r, c) = nan;
  }
  return tool;
}

}  // namespace

void SetToolPose(MPositionInfoScanning& position, const MQualificationInfo* qualification,
                 LONG channel) {
  static const MTransform3D unqualified = MakeUnqualifiedTool();
  // The channel number comes with the scanner's line: one the qualification has no offset for
  // is not qualified.
  if (qualification == nullptr || channel < 0 ||
      channel >= qualification->GetChannelToolOffsets().GetChannelToolOffsets().GetSize()) {
    position.SetLaserPlaneLocation(unqualified, StatusNoQualification);
    return;
  }
  MTransform3D tool = position.MachineLocation;
  tool.PostMultiply(qualification->GetChannelTransform(channel));
  position.SetLaserPlaneLocation(tool, position.MachineLocationStatus);
}
