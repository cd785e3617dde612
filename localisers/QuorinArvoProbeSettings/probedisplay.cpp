/*
 * Turns a probe database into the texts of the settings dialog without changing it. ProbeRows
 * makes one row per probe in database order, so a row's index is also its probe's index.
 * ActiveProbeDetails goes from the active probe to its active calibration and leaves empty what is
 * missing on the way. The positions in both arrays are fixed, as the dialog assigns them to its
 * columns and detail fields by index.
 */
#include "localisers/QuorinArvoProbeSettings/probedisplay.h"

#include <ctime>
#include <string>

#include "localisers/QuorinArvoProbeSettings/probesettingstexts.h"
#include "platform/chars/utf.h"

namespace {

MString Formatted(const TCHAR* format, double value) {
  MString text;
  text.Format(format, value);
  return text;
}

}  // namespace

MString ProbeTypeText(LONG typeCode) {
  switch (typeCode) {
    case kProbeHard: return ProbeSettingsText(kTextHard);
    case kProbeRenishaw: return ProbeSettingsText(kTextRenishaw);
    case kProbeFloating: return ProbeSettingsText(kTextFloating);
    default: return ProbeSettingsText(kTextUnknownType);
  }
}

MString CalibrationMethodText(LONG method) {
  switch (method) {
    case 0: return ProbeSettingsText(kTextMethodCms);
    case 1: return ProbeSettingsText(kTextMethodConeStatic);
    case 2: return ProbeSettingsText(kTextMethodConeDynamic);
    case 3: return ProbeSettingsText(kTextMethodSphere);
    // Also covers -1, which the dialog stores when a calibration reports a method outside the
    // known range.
    default: return ProbeSettingsText(kTextMethodUnknown);
  }
}

MString CalibrationDateText(DWORD calDate) {
  // Widening from an unsigned value keeps large dates positive: 2147483648 is a moment in January
  // 2038, not one in 1901.
  const std::time_t seconds = static_cast<std::time_t>(calDate);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return MString();
  char buffer[129];
  // strftime returns 0 and leaves the buffer undefined when the text does not fit. Building the
  // string from this length then gives an empty text.
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%x", &local);
  return MString(platform::Utf8ToUtf16(std::string(buffer, length)).c_str());
}

ProbeRowTexts ProbeRow(const MArvoProbe& probe) {
  ProbeRowTexts row;
  row[0] = probe.Name;
  row[1] = ProbeTypeText(probe.TypeInfo);
  row[2] = Formatted(_T("%.3f"), probe.Diameter);
  // A probe without an active calibration keeps its date and deviation cells empty.
  if (const MArvoProbeCalibrationInfo* calibration = probe.Calibrations.GetActiveCalibration()) {
    row[3] = CalibrationDateText(calibration->CalDate);
    row[4] = Formatted(_T("%.3f"), calibration->CalStdDev);
  }
  // Zero stands for no serial number, so it shows as a text and not as a number.
  if (probe.SerialNo == 0) {
    row[5] = ProbeSettingsText(kTextNotAvailable);
  } else {
    row[5].Format(_T("%u"), static_cast<unsigned>(probe.SerialNo));
  }
  return row;
}

std::vector<ProbeRowTexts> ProbeRows(const MArvoProbeSettings& database) {
  std::vector<ProbeRowTexts> rows;
  rows.reserve(database.ProbeInfo.size());
  for (const MArvoProbe& probe : database.ProbeInfo) rows.push_back(ProbeRow(probe));
  return rows;
}

ProbeDetailTexts ActiveProbeDetails(const MArvoProbeSettings& database) {
  ProbeDetailTexts details;
  const MArvoProbe* probe = database.GetActiveProbe();
  // Both early returns hand back a partly filled array, whose remaining texts are empty and so
  // clear the fields of the probe shown before.
  if (!probe) return details;
  details[0] = probe->Name;
  const MArvoProbeCalibrationInfo* calibration = probe->Calibrations.GetActiveCalibration();
  if (!calibration) return details;
  details[1] = CalibrationMethodText(calibration->CalMethod);
  details[2] = CalibrationDateText(calibration->CalDate);
  details[3] = Formatted(_T("%.3lf"), calibration->CalStdDev);
  details[4] = Formatted(_T("%.3f"), calibration->CalCondNum);
  details[5] = Formatted(_T("%.3f"), calibration->OffsetX);
  details[6] = Formatted(_T("%.3f"), calibration->OffsetY);
  details[7] = Formatted(_T("%.3f"), calibration->OffsetZ);
  return details;
}
