// Forward kinematics of the Arvo arms: joint angles through the arm's calibrated joint chain
// (from the last axis to the first) to the pose of the last link and the probe tip, by the
// point method (five points through the chain) or the frame method (a frame through it).
#pragma once

#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

namespace arvo {

struct cArvo_Vector {
  double x = 0, y = 0, z = 0;
};

struct cArvo_KinematicModel {
  bool model7 = false;                 // 7-axis model, else 6-axis
  const double (*blocks)[40] = nullptr;  // block j belongs to axis n - j
  double temperature1 = 20, temperature2 = 20;
  double offset1 = 0, offset2 = 0;     // P[22], P[23]
  double coeffDil = 0;                 // K
  int Axes() const { return model7 ? 7 : 6; }
};

struct cArvo_Pose {
  cArvo_Vector origin, u1, u2, u3, tip;
};

// angles: degrees of axes 1..n. probe: the active probe's offset.
void PointMethod(const cArvo_KinematicModel& model, const double angles[kMaxAxes],
                 const cArvo_Vector& probe, cArvo_Pose* pose);
// withProbe false: origin and the vectors; true: the tip and the vectors.
void FrameMethod(const cArvo_KinematicModel& model, const double angles[kMaxAxes],
                 const cArvo_Vector& probe, bool withProbe, cArvo_Pose* pose);

}  // namespace arvo
