// The calibration the scene's scanner is made with, as the system reads it: a one-channel
// scanner description whose map takes a pixel through the inverse of the camera's homography
// into the laser plane, with no corrections, written as a calibration file (tagged ASCII text
// for a name ending in ".asc", else binary), and the scanner service's configuration that names
// it.
#pragma once

#include "framework/core/mstring.h"
#include "framework/scandata/mquorinscanner.h"
#include "simulators/scene/scene.h"

namespace scene {

MQuorinScanner Calibration(const Scene& scene);
bool WriteCalibration(const Scene& scene, const MString& path);
// The scanner service's configuration file for the scene: its group "Scanner Profile" names
// the line scanner's module, the service's stores and the calibration file, which lies in the
// configuration's folder (the service looks for it there).
bool WriteServiceConfiguration(const MString& path, const MString& calibrationFileName);

}  // namespace scene
