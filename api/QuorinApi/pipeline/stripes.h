// Where the pipeline's stripes come from and go: every stage makes its stripes with NewStripe
// and drops them with DeleteStripe, and so should whoever takes a stripe out of the pipeline.
// Dropped stripes are kept, up to a bound, with their storage and come back from NewStripe
// as default stripes, so that steady scanning makes no allocation per stripe.
#pragma once

#include <memory>

#include "framework/scandata/mscanstripe2d.h"

namespace MPipeline {

// Dropped stripes kept for reuse.
inline constexpr int kKeptStripes = 64;

// A stripe with the default values and no points; MErrorOutOfMemory when none can be made.
MScanStripe2D* NewStripe();
// Gives a stripe made by NewStripe (or by new) back; null is ignored.
void DeleteStripe(MScanStripe2D* stripe);

// A stripe held by whoever took it out of the pipeline, dropped with DeleteStripe.
struct StripeDeleter {
  void operator()(MScanStripe2D* stripe) const { DeleteStripe(stripe); }
};
using StripePtr = std::unique_ptr<MScanStripe2D, StripeDeleter>;

}  // namespace MPipeline
