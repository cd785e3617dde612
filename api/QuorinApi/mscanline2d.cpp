/*
 * Copies out, reorders and inspects the stripes of a sweep, and checks a permutation in full
 * before the first stripe moves.
 */
#include "api/QuorinApi/mscanline2d.h"

#include <vector>

namespace {

constexpr double kVelocityThreshold = 1e-10;

bool IsPermutation(const MArray<LONG, LONG>& permutation, int count) {
  if (permutation.GetSize() != count) return false;
  std::vector<bool> seen(static_cast<std::size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    const LONG target = permutation.GetAt(i);
    if (target < 0 || target >= count || seen[static_cast<std::size_t>(target)]) return false;
    seen[static_cast<std::size_t>(target)] = true;
  }
  return true;
}

}  // namespace

void MScanLine2D::GetStripe(MScanStripe2D& out, int index) const {
  out = index >= 0 && index < GetSize() ? GetAt(index) : MScanStripe2D();
}

bool MScanLine2D::Permute(const MArray<LONG, LONG>& permutation) {
  const int count = GetSize();
  if (!IsPermutation(permutation, count)) return false;
  MScanLine2D sorted;
  sorted.SetSize(count);
  // With permutation {2, 0, 1} stripe 0 goes to slot 2, stripe 1 to slot 0 and stripe 2 to slot 1.
  // The second line keeps a stripe from being overwritten before it has been read.
  for (int i = 0; i < count; ++i) sorted.GetAt(permutation.GetAt(i)) = GetAt(i);
  for (int i = 0; i < count; ++i) GetAt(i) = sorted.GetAt(i);
  return true;
}

bool MScanLine2D::HasVelocity() const {
  for (int i = 0; i < GetSize(); ++i) {
    const MPoint3D& v = GetAt(i).GetPositionInfo().Velocity;
    // Compared squared, so no root is needed: the limit corresponds to a speed of 1e-5.
    if (v.x * v.x + v.y * v.y + v.z * v.z > kVelocityThreshold) return true;
  }
  return false;
}
