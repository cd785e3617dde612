// The driver tests' probe database: one hard probe, calibrated and active, in the arm's
// database file of the driver's settings folder.
#pragma once

#include "localisers/ArvoSettings/arvoprobesettings.h"

namespace arvotest {

// The probe's tip offset (mm) and diameter (6 mm).
inline constexpr double kTipOffset[3] = {1.5, -2.0, 150.0};

// The database: the probe "Tip 6 mm" of kind hard with probeSerial, its calibration (sphere
// method) with kTipOffset, active.
cXMLStorage<MArvoProbeSettings> ProbeDatabase(int probeSerial);
// Writes that database as the arm's with armSerial. False when it cannot be saved.
bool WriteProbeDatabase(int armSerial, int probeSerial);

}  // namespace arvotest
