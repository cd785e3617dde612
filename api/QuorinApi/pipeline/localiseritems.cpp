/*
 * Converts driver poses to transforms and fills tactile records, passing each status on without
 * checking it.
 */
#include "api/QuorinApi/pipeline/localiseritems.h"

MTransform3D TransformFromItem6D(const Item6D& pose) {
  // The loop writes rows 0 to 2 only; the last row stays as constructed.
  MTransform3D t;
  for (int i = 0; i < 3; ++i) {
    t(i, 0) = pose.axisX[i];
    t(i, 1) = pose.axisY[i];
    t(i, 2) = pose.axisZ[i];
    t(i, 3) = pose.position[i];
  }
  return t;
}

void MakeTactilePosition(const Item6D& mountPose, const Item6D& toolPose, const Item1D& radius,
                         MPositionInfoTactile& record) {
  record.Reset();
  record.SetMachineLocation(TransformFromItem6D(mountPose), mountPose.status);
  record.SetProbeTransform(TransformFromItem6D(toolPose), toolPose.status);
  record.SetItem1D(radius.value, radius.status);
}
