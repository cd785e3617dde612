// Where the pipeline's stripes come from and go: every stage makes its stripes with NewStripe
// and drops them with DeleteStripe.
#pragma once

#include "framework/scandata/mscanstripe2d.h"

namespace MPipeline {

// A stripe with the default values and no points; MErrorOutOfMemory when none can be made.
MScanStripe2D* NewStripe();
// Frees a stripe made by NewStripe (or by new); null is ignored.
void DeleteStripe(MScanStripe2D* stripe);

}  // namespace MPipeline
