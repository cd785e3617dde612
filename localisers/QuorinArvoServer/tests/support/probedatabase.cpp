/*
 * Builds a one-probe database in memory and saves it under the arm's file name in the default
 * settings folder; the caller chooses only the two serial numbers.
 */
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"

#include "localisers/ArvoSettings/arvosettings.h"

namespace arvotest {

cXMLStorage<MArvoProbeSettings> ProbeDatabase(int probeSerial) {
  cXMLStorage<MArvoProbeSettings> database;
  MArvoProbe probe;
  probe.Name = _T("Tip 6 mm");
  probe.Diameter = 6;
  probe.TypeInfo = kProbeHard;
  probe.SerialNo = probeSerial;
  MArvoProbeCalibrationInfo calibration;
  calibration.OffsetX = kTipOffset[0];
  calibration.OffsetY = kTipOffset[1];
  calibration.OffsetZ = kTipOffset[2];
  calibration.CalMethod = 3;
  // Done before push_back, which stores a copy: later changes to probe would not reach the
  // database.
  probe.Calibrations.AddCalibration(calibration, true, false);
  database.ProbeInfo.push_back(probe);
  // The index of the only entry in ProbeInfo.
  database.ActiveProbe = 0;
  return database;
}

bool WriteProbeDatabase(int armSerial, int probeSerial) {
  return ProbeDatabase(probeSerial).SaveToFile(ProbeDatabaseFileName(cArvoStaticSettings::GetDefaultSettingsFolder(),
                                                   armSerial, _T("mpdb")));
}

}  // namespace arvotest
