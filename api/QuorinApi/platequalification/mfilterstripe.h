// MFilterStripe: one test of a plate qualification step on a scanner stripe, and
// IFilterStripeCoverageProgress, the receiver of the coverage cells that the coverage filters
// report. Filters run on the stripe filter thread one stripe at a time and hold no locks; the
// step calls their other operations only while no stripe is filtered.
#pragma once

#include "framework/math/marray.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/types/wintypes.h"

class MFilterStripe {
 public:
  virtual ~MFilterStripe() = default;
  // Sets code (a user-message id, 0 for none) and accepted on every call.
  virtual void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) = 0;
  // Forgets what the filter has accumulated; nothing for a filter without state.
  virtual void Reset() {}
};

class IFilterStripeCoverageProgress {
 public:
  // cells is the reporting filter's own array, read in place during the call.
  virtual void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) = 0;
  virtual ~IFilterStripeCoverageProgress() = default;
};
