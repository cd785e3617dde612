#include "scanserver/KeskDscanner/acquisition/linestripepool.h"

MScanStripe2DPool& GetLineStripePool() {
  // The lines of a few passes in flight and queued in the capture store.
  static auto* pool = new MScanStripe2DPool(256);
  return *pool;
}
