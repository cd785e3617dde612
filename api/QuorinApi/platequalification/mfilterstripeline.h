// The stripe filters on the laser line itself: its angle in the field of view, its
// straightness, its number of points, and the box it is clipped to.
#pragma once

#include "api/QuorinApi/platequalification/mfilterstripe.h"

// The line from the first to the last point must lie within the tolerance of the nominal angle
// (radians, the signed angle from the line's left-to-right direction to the x axis).
class MFilterStripeOrientationInFov : public MFilterStripe {
 public:
  MFilterStripeOrientationInFov(DWORD code, double nominal, double tolerance)
      : m_code(code), m_nominal(nominal), m_tolerance(tolerance) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  double m_nominal;
  double m_tolerance;
};

// Thirty samples of the line, fitted by z = a + b x: the sample standard deviation of their
// signed distances from that line must not exceed the required straightness (mm), so that a
// line zig-zagging about its fit is rejected like any other bent one.
class MFilterStripeStraightness : public MFilterStripe {
 public:
  static constexpr int kSamples = 30;

  MFilterStripeStraightness(DWORD code, double required) : m_code(code), m_required(required) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  double m_required;
};

// Fewer than 3 points reject with 0, fewer than the minimum with the code.
class MFilterStripeMinNumPoints : public MFilterStripe {
 public:
  MFilterStripeMinNumPoints(DWORD code, LONG minimum) : m_code(code), m_minimum(minimum) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  LONG m_minimum;
};

// Removes the points outside the box (bounds included in it, order kept); accepts with its
// code while a point remains, else rejects with 0.
class MFilterClipBox : public MFilterStripe {
 public:
  MFilterClipBox(DWORD code, double xMin, double xMax, double yMin, double yMax, double zMin,
                 double zMax)
      : m_code(code), m_xMin(xMin), m_xMax(xMax), m_yMin(yMin), m_yMax(yMax), m_zMin(zMin),
        m_zMax(zMax) {}
  void Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) override;

 private:
  DWORD m_code;
  double m_xMin, m_xMax, m_yMin, m_yMax, m_zMin, m_zMax;
};
