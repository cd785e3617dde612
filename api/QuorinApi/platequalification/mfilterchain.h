// MFilterChain: a step's ordered stripe filters (not owned). The first filter that rejects a
// stripe decides; the others do not see it.
#pragma once

#include "api/QuorinApi/pipeline/stripefilterchain.h"
#include "api/QuorinApi/platequalification/mfilterstripe.h"

class MFilterChain : public IStripeFilterChain {
 public:
  // Appends filter; its index.
  LONG Add(MFilterStripe* filter) { return m_filters.Add(filter); }
  void Clear() { m_filters.Clear(); }
  // Resets every filter in chain order.
  void Reset();
  // Rejected: the code of the rejecting filter (which may be 0). Accepted: the first non-zero
  // code of a passing filter, or 0.
  void RunFilter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  MArray<MFilterStripe*> m_filters;
};
