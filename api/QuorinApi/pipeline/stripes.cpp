#include "api/QuorinApi/pipeline/stripes.h"

namespace MPipeline {

MScanStripe2D* NewStripe() { return new MScanStripe2D; }

void DeleteStripe(MScanStripe2D* stripe) { delete stripe; }

}  // namespace MPipeline
