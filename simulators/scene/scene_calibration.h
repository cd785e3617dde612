// The calibration the scene's scanner is made with, as the system reads it: a one-channel
// scanner description whose map takes a pixel through the inverse of the camera's homography
// into the laser plane, with no corrections, written as a calibration file (tagged ASCII text
// for a name ending in ".asc", else binary).
#pragma once

#include "framework/core/mstring.h"
#include "framework/scandata/mquorinscanner.h"
#include "simulators/scene/scene.h"

namespace scene {

MQuorinScanner Calibration(const Scene& scene);
bool WriteCalibration(const Scene& scene, const MString& path);

}  // namespace scene
