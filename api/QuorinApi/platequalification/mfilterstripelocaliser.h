// The stripe filters on the localiser's pose: its status and the scanner's tilt.
#pragma once

#include "api/QuorinApi/platequalification/mfilterstripe.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquaternion.h"

// The rotation from the reference orientation to the pose must turn by the nominal angle
// within the tolerance (radians); an invalid pose status rejects with 0.
class MFilterStripeLocaliserOrientation : public MFilterStripe {
 public:
  MFilterStripeLocaliserOrientation(DWORD code, double nominal, double tolerance);
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;
  // The identity reference; the axis unset (its x a quiet NaN).
  void Reset() override;
  // The quaternion is normalised, the axis when it is not zero. The axis takes no part in the
  // test.
  void SetReference(const MQuaternion& orientation, const MPoint3D& axis);

  const MQuaternion& GetReference() const { return m_reference; }
  const MPoint3D& GetAxis() const { return m_axis; }

 private:
  DWORD m_code;
  MQuaternion m_reference;
  double m_nominal;
  double m_tolerance;
  MPoint3D m_axis;
};

// A valid pose status passes; an invalid one of the pipeline's own source (0x03) rejects with
// 0, any other with the code.
class MFilterStripeLocaliserPosition : public MFilterStripe {
 public:
  explicit MFilterStripeLocaliserPosition(DWORD code) : m_code(code) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
};

// A pose status equal to the given word rejects with the code.
class MFilterStripeSingleLocaliserStatus : public MFilterStripe {
 public:
  MFilterStripeSingleLocaliserStatus(DWORD code, DWORD status) : m_code(code), m_status(status) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  DWORD m_status;
};
