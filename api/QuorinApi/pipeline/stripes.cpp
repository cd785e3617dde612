#include "api/QuorinApi/pipeline/stripes.h"

#include <mutex>
#include <new>
#include <vector>

#include "framework/core/mexception.h"

namespace MPipeline {
namespace {

class StripePool {
 public:
  StripePool() { m_kept.reserve(kKeptStripes); }

  MScanStripe2D* Take() {
    std::lock_guard lock(m_mutex);
    if (m_kept.empty()) return nullptr;
    MScanStripe2D* stripe = m_kept.back();
    m_kept.pop_back();
    return stripe;
  }
  // False when the pool is full.
  bool Keep(MScanStripe2D* stripe) {
    std::lock_guard lock(m_mutex);
    if (m_kept.size() >= static_cast<size_t>(kKeptStripes)) return false;
    m_kept.push_back(stripe);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::vector<MScanStripe2D*> m_kept;
};

// Lives as long as the process: pipeline threads may give stripes back at any time.
StripePool& Pool() {
  static StripePool* pool = new StripePool;
  return *pool;
}

// Back to the values of a new stripe; the storage of its arrays stays.
void MakeDefault(MScanStripe2D& stripe) {
  static const MScanStripe2D fresh;
  stripe.Clear();
  stripe.SetTemperature(fresh.GetTemperature());
  stripe.SetRSW(fresh.GetRSW());
  stripe.SetFrequency(fresh.GetFrequency());
  stripe.SetFieldOfView(fresh.GetFieldOfView());
}

}  // namespace

MScanStripe2D* NewStripe() {
  if (MScanStripe2D* kept = Pool().Take()) return kept;
  MScanStripe2D* stripe = new (std::nothrow) MScanStripe2D;
  if (stripe == nullptr) ThrowOutOfMemory();
  return stripe;
}

void DeleteStripe(MScanStripe2D* stripe) {
  if (stripe == nullptr) return;
  MakeDefault(*stripe);
  if (!Pool().Keep(stripe)) delete stripe;
}

}  // namespace MPipeline
