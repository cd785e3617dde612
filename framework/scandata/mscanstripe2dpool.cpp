/*
 * Recycles scan stripes through a mutex-guarded list used last in, first out: Give resets a stripe
 * before listing it, so Take can hand it out as it is.
 */
#include "framework/scandata/mscanstripe2dpool.h"

#include <new>

#include "framework/core/mexception.h"

namespace {

// Back to the values of a new stripe; the storage of its arrays stays.
void MakeDefault(MScanStripe2D& stripe) {
  static const MScanStripe2D fresh;
  stripe.Clear();
  // Clear leaves temperature, iRSW and dFrequency alone and zeroes the field of view's limits, so
  // these four are copied from a fresh stripe.
  stripe.SetTemperature(fresh.GetTemperature());
  stripe.SetRSW(fresh.GetRSW());
  stripe.SetFrequency(fresh.GetFrequency());
  stripe.SetFieldOfView(fresh.GetFieldOfView());
}

}  // namespace

MScanStripe2DPool::MScanStripe2DPool(int kept) : m_bound(kept > 0 ? static_cast<std::size_t>(kept) : 0) {
  // Reserving the full bound means push_back in Give never has to reallocate.
  m_kept.reserve(m_bound);
}

MScanStripe2DPool::~MScanStripe2DPool() {
  for (MScanStripe2D* stripe : m_kept) delete stripe;
}

MScanStripe2D* MScanStripe2DPool::Take() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_kept.empty()) {
      MScanStripe2D* stripe = m_kept.back();
      m_kept.pop_back();
      return stripe;
    }
  }
  MScanStripe2D* stripe = new (std::nothrow) MScanStripe2D;
  if (stripe == nullptr) ThrowOutOfMemory();
  return stripe;
}

void MScanStripe2DPool::Give(MScanStripe2D* stripe) {
  if (stripe == nullptr) return;
  MakeDefault(*stripe);
  {
    std::lock_guard lock(m_mutex);
    if (m_kept.size() < m_bound) {
      m_kept.push_back(stripe);
      return;
    }
  }
  // Reached when the list is full; with a bound of 2, a third stripe given back is deleted,
  // outside the lock.
  delete stripe;
}
