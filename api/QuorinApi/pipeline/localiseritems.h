// The localiser's records as the pipeline reads them. A pose (Item6D) becomes the 4x4 transform
// whose first three columns are its axes and whose fourth column is its origin, last row
// 0 0 0 1, without any change of unit.
#pragma once

#include "api/QuorinApi/mpositioninfotactile.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/math/mtransform.h"

MTransform3D TransformFromItem6D(const Item6D& pose);

// The tactile record of a cycle's poses: the mount pose as the transform with its status, the
// tool pose as the probe transform, the tool-tip radius as the one-dimensional value; every
// other member keeps its default.
void MakeTactilePosition(const Item6D& mountPose, const Item6D& toolPose, const Item1D& radius,
                         MPositionInfoTactile& record);
