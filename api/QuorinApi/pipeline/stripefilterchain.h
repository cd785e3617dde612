// What the stripe filter thread needs of the plate qualification: its chain of stripe filters
// (MFilterChain implements IStripeFilterChain) and the receiver of the chain's outcomes.
#pragma once

#include "framework/scandata/mscanstripe2d.h"
#include "platform/types/wintypes.h"

class IStripeFilterChain {
 public:
  // Judges one stripe, starting from code 0 and accepted: the first filter that rejects it
  // sets its code and accepted false; otherwise the code is the first non-zero code that an
  // accepting filter gave. Only an out-of-memory error may leave.
  virtual void RunFilter(MScanStripe2D& stripe, DWORD& code, bool& accepted) = 0;

 protected:
  ~IStripeFilterChain() = default;
};

class IFilterStripeProgress {
 public:
  // The outcome of a stripe whose code differs from the one reported last.
  virtual void OnFilterStripeMessage(DWORD code, bool accepted) = 0;
  virtual ~IFilterStripeProgress() = default;
};
