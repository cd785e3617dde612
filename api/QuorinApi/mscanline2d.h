// MScanLine2D: one sweep of a plate qualification, an owning array of 2D scan stripes.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mtypedptrarray.h"
#include "framework/scandata/mscanstripe2d.h"

class MScanLine2D : public MTypedPtrArray<MScanStripe2D> {
 public:
  MScanLine2D() { SetGrowBy(1); }
  MScanLine2D(const MScanLine2D& other) = default;
  MScanLine2D& operator=(const MScanLine2D& other) = default;

  // Deletes every stripe; the capacity stays.
  void Clear() { RemoveAll(); }
  // Appends a copy; returns its index.
  int Append(const MScanStripe2D& stripe) { return Add(stripe); }
  // A copy of stripe index, or a reset stripe for an index out of range.
  void GetStripe(MScanStripe2D& out, int index) const;
  // Stripe i moves to position permutation[i]. False, line unchanged, unless permutation
  // holds each of 0 to count - 1 exactly once.
  bool Permute(const MArray<LONG, LONG>& permutation);
  // True when a stripe's translational velocity has a squared norm above 1e-10.
  bool HasVelocity() const;
};
