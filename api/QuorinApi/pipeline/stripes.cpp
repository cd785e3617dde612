#include "api/QuorinApi/pipeline/stripes.h"

#include <new>

#include "framework/core/mexception.h"

namespace MPipeline {

MScanStripe2D* NewStripe() {
  MScanStripe2D* stripe = new (std::nothrow) MScanStripe2D;
  if (stripe == nullptr) ThrowOutOfMemory();
  return stripe;
}

void DeleteStripe(MScanStripe2D* stripe) { delete stripe; }

}  // namespace MPipeline
