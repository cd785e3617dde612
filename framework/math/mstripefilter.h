// Stripe filters: each decides whether a scanner stripe taken during a hand-held movement may
// be used. They live in namespace mstripefilter, apart from the plate qualification's filters of
// the same names. MFilterStripeMoveStraightness accepts stripes while the scanner moves along a
// straight line without turning, judged against a window of recent positions and
// orientations and the 3D line fitted through the positions.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mline.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mtransform.h"

class MScanStripe2D;

// Supplied by the module that defines the scan stripe: the status word and the 4x4 pose of the
// position information recorded with the stripe.
void GetStripePosition(const MScanStripe2D& stripe, DWORD& status, MTransform3D& pose);

namespace mstripefilter {

class MFilterStripe {
 public:
  virtual ~MFilterStripe() = default;
  // code: the reason for a refusal (0 when none); passed: whether the stripe may be used.
  virtual void Filter(const MScanStripe2D& stripe, LONG& code, bool& passed) = 0;
  virtual void Reset() = 0;
};

class MFilterStripeMoveStraightness : public MFilterStripe {
 public:
  // minMove is compared with squared distances; maxTurn with the Frobenius norm of
  // Reference . R^T - I.
  MFilterStripeMoveStraightness(LONG farCode, LONG turnCode, ULONG windowSize, double minMove,
                                double maxDistance, double maxTurn);

  void Filter(const MScanStripe2D& stripe, LONG& code, bool& passed) override;
  // The same decision from the stripe's position status word and pose.
  void FilterPosition(DWORD status, const MTransform3D& pose, LONG& code, bool& passed);
  // Back to the filling state (the line and the reference stay until replaced).
  void Reset() override;
  // Reference as the linear part, zero translation.
  void GetReferencePose(MTransform3D& pose) const;

  const MLine3D& GetLine() const { return m_line; }
  const MArray<MPoint3D>& GetPositions() const { return m_positions; }
  int GetRing() const { return m_ring; }

 private:
  bool AddSample(const MPoint3D& p, const MMatrixDense& r);

  LONG m_farCode;
  LONG m_turnCode;
  ULONG m_windowSize;
  double m_minMove;
  double m_maxDistance;
  double m_maxTurn;
  MArray<MPoint3D> m_positions;
  MLine3D m_line;
  MArray<MMatrixDense> m_rotations;
  MMatrixDense m_reference;
  LONG m_ring = 0;
};

}  // namespace mstripefilter
