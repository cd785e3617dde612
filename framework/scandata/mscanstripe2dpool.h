// MScanStripe2DPool: stripes given back are kept, up to a bound, with the storage of their
// arrays, and come back from Take as default stripes (the values of a new stripe), so that a
// steady stream of stripes allocates none. Any thread may take and give back.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/scandata/mscanstripe2d.h"

class MScanStripe2DPool {
 public:
  explicit MScanStripe2DPool(int kept);
  ~MScanStripe2DPool();
  MScanStripe2DPool(const MScanStripe2DPool&) = delete;
  MScanStripe2DPool& operator=(const MScanStripe2DPool&) = delete;

  // A stripe with the default values and no points; MErrorOutOfMemory when none can be made.
  MScanStripe2D* Take();
  // Gives a stripe made by Take (or by new) back; null is ignored. Beyond the bound it is
  // deleted.
  void Give(MScanStripe2D* stripe);

 private:
  std::mutex m_mutex;
  std::vector<MScanStripe2D*> m_kept;
  std::size_t m_bound;
};
