/*
 * Runs a step's filters over one stripe in the order they were added, each seeing the stripe as
 * the filters before it left it, so points clipped early are gone for later tests.
 */
#include "api/QuorinApi/platequalification/mfilterchain.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MFilterChain);

void MFilterChain::Reset() {
  for (int i = 0; i < m_filters.GetSize(); ++i) m_filters[i]->Reset();
}

void MFilterChain::RunFilter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  FLOW_METHOD(MFilterChain, "RunFilter");
  code = 0;
  accepted = true;
  for (int i = 0; i < m_filters.GetSize(); ++i) {
    DWORD filterCode = 0;
    bool passed = false;
    m_filters[i]->Filter(stripe, filterCode, passed);
    if (!passed) {
      code = filterCode;
      accepted = false;
      return;
    }
    if (code == 0) code = filterCode;
  }
}
