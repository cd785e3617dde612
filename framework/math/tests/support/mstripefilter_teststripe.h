// A stand-in for the scan stripe of the scan data module, holding what the stripe filters
// read: the status word and pose of its position information.
#pragma once

#include "framework/math/mstripefilter.h"

class MScanStripe2D {
 public:
  DWORD status = 0;
  MTransform3D pose;
};
