#include "api/QuorinApi/pipeline/stripes.h"

#include "framework/scandata/mscanstripe2dpool.h"

namespace MPipeline {
namespace {

// Lives as long as the process: pipeline threads may give stripes back at any time.
MScanStripe2DPool& Pool() {
  static auto* pool = new MScanStripe2DPool(kKeptStripes);
  return *pool;
}

}  // namespace

MScanStripe2D* NewStripe() { return Pool().Take(); }

void DeleteStripe(MScanStripe2D* stripe) { Pool().Give(stripe); }

}  // namespace MPipeline
