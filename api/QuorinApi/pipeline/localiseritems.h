// The localiser's records as the pipeline reads them: a pose (Item6D) becomes the 4x4 transform
// whose first three columns are its axes and whose fourth column is its origin, last row
// 0 0 0 1, without any change of unit.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "framework/math/mtransform.h"

MTransform3D TransformFromItem6D(const Item6D& pose);
