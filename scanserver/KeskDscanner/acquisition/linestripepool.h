// The driver's 2D stripes: the conversion thread takes each line's stripe from this pool and
// the scan line that ends up owning it gives it back, so that a steady stream of lines
// allocates no stripes.
#pragma once

#include <memory>

#include "framework/scandata/mscanstripe2dpool.h"

// Lives as long as the process: a line may be released on any thread at any time.
MScanStripe2DPool& GetLineStripePool();

struct LineStripeDeleter {
  void operator()(MScanStripe2D* stripe) const { GetLineStripePool().Give(stripe); }
};
using LineStripePtr = std::unique_ptr<MScanStripe2D, LineStripeDeleter>;
