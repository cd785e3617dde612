// The plate qualification's data on the scene's plate: the stripes a scanner with a known
// velocity delay (formula 4) takes along each step, as the qualification collects them.
//
// A stripe taken at time t holds one point per fan ray that lights the step's face of the plate
// (Face) inside the field of view. The point of ray j (of n, in fan order) has the delay argument v = j / (n - 1) and
// lies where the ray lit the plate at t + Delay + Slope v; the stripe's pose is the mount's at
// t, with its exact velocity (every motion is a translation: no acceleration, no turn).
#pragma once

#include <cstdint>
#include <random>

#include "api/QuorinApi/mplatequalificationdata.h"
#include "framework/scandata/mscanstripe2d.h"
#include "simulators/scene/scene_plate.h"

namespace scene {

struct PlateStripeOptions {
  double delay = 0.001;    // seconds
  double slope = 0.0005;   // seconds per unit of the delay argument
  int rays = 640;          // fan rays per stripe
  double noise = 0;        // mm, standard deviation of the points' depth noise
  double outliers = 0;     // the share of points moved off the surface
  double outlierDistance = 5;  // mm, the least such move (up to twice that)
  std::uint32_t seed = 1;
};

// The field of view of the stripes: x from -120 to 120 mm, depth from 80 to 180 mm.
MFieldOfView PlateFieldOfView();

// The stripe of the step at time t; random draws the noise and the outliers.
MScanStripe2D PlateStripe(const PlateScene& plate, int step, double t,
                          const PlateStripeOptions& options, std::mt19937& random);

// The nine lines of the steps (each cleared first), one stripe per stripe time, and the plate
// width.
void FillPlateData(const PlateScene& plate, const PlateStripeOptions& options,
                   MPlateQualificationData& data);

}  // namespace scene
