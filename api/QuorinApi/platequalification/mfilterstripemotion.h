// The stripe filters on the scanner's motion: its speed from the pose's velocity, and a
// straight path at a constant tilt judged from a short history of well-separated poses.
#pragma once

#include "api/QuorinApi/platequalification/mfilterstripe.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mpoint.h"
#include "framework/math/mtransform.h"

// Rejects (code) a speed below the minimum; an invalid velocity status rejects with 0.
class MFilterStripeMoveMinSpeed : public MFilterStripe {
 public:
  MFilterStripeMoveMinSpeed(DWORD code, double minimum) : m_code(code), m_minimum(minimum) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  double m_minimum;
};

// Rejects (code) a speed above the maximum; an invalid velocity status rejects with 0.
class MFilterStripeMoveMaxSpeed : public MFilterStripe {
 public:
  MFilterStripeMoveMaxSpeed(DWORD code, double maximum) : m_code(code), m_maximum(maximum) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  double m_maximum;
};

// Once its history holds N positions, a pose farther than the maximum deviation from the line
// fitted through them is rejected with the line code, and one whose rotation's third row turned
// from the reference's by more than the orientation tolerance (one minus the cosine) with the
// orientation code. A pose whose squared distance from every stored one exceeds the separation
// is stored; a full history overwrites its oldest entry, and each entry taken into a full
// history fits the line again.
class MFilterStripeMoveStraightness : public MFilterStripe {
 public:
  MFilterStripeMoveStraightness(DWORD lineCode, DWORD orientationCode, ULONG historySize,
                                double separation, double maximumDeviation,
                                double orientationTolerance);
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;
  // Empties the history; the line and the reference rotation stay.
  void Reset() override;

  // The fitted movement line as two points (the second one unit along it).
  void GetLine(MPoint3D& p0, MPoint3D& p1) const;
  // The reference rotation with zero translation.
  MTransform3D GetReferenceOrientation() const;

 private:
  bool AddToHistory(const MPoint3D& p, const MMatrixDense& r);

  DWORD m_lineCode;
  DWORD m_orientationCode;
  ULONG m_historySize;
  double m_separation;
  double m_maximumDeviation;
  double m_orientationTolerance;
  MArray<MPoint3D> m_positions;
  MPoint3D m_p0;
  MPoint3D m_p1{1.0, 0.0, 0.0};
  MArray<MMatrixDense> m_rotations;
  MMatrixDense m_reference = MMatrixDense::Identity(3);
  LONG m_ring = 0;
};
