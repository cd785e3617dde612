/*
 * Turns the driver's property XML into the texts of the page's read-only fields. UpdateDiagnostics
 * fetches the document, ReadDiagnosticsTexts parses and formats it, and ShowTexts copies the
 * result from m_texts into the controls. The formatting needs no window, so it can run on a bare
 * document.
 */
#include "localisers/QuorinOcmmDriverCtrls/cdiagnosticsdialog.h"

#include <cmath>
#include <utility>

#include "localisers/OcmmSettings/ocmmproperties.h"
#include "localisers/OcmmSettings/ocmmsettings.h"

namespace {

const TCHAR kAbsent[] = _T("-");

// Used for the serial numbers only; an empty version or description stays empty.
MString OrAbsent(const MString& text) { return text.GetLength() == 0 ? MString(kAbsent) : text; }

}  // namespace

MOcmmDiagnosticsTexts ReadDiagnosticsTexts(const MString& propertiesXml) {
  MOcmmDriverProperties driver;
  MOcmmDeviceProperties device;
  MPropertiesHelper::ReadXML(propertiesXml, driver, &device);
  MOcmmDiagnosticsTexts texts;
  texts.driverVersion = driver.driverVersion;
  texts.description = driver.description;
  texts.orbisVersion = device.ORBISversion;
  texts.halcySerial = OrAbsent(device.ConnectedHalcySerial);
  texts.vexscanSerial = OrAbsent(device.ConnectedVexscanProbeSerial);
  texts.cameraSerial = OrAbsent(device.ConnectedCameras);
  texts.ledCount = kAbsent;
  if (device.NumberOfLEDs != 0) {
    texts.ledCount.Format(_T("%d"), static_cast<int>(device.NumberOfLEDs));
  }
  texts.maxScanRate = kAbsent;
  // A rate of 0.1 Hz or less counts as none: 0.05 gives "-", while 200.4 is rounded to "200 Hz".
  if (device.MaxScanningFrequency > 0.1) {
    texts.maxScanRate.Format(_T("%0.0f Hz"), device.MaxScanningFrequency);
  }
  // Numbers from kNoTip upwards mean that no tip is reported, and then the diameter is left out
  // too.
  const bool tip = device.HalcyTipNumber < MOcmmDeviceProperties::kNoTip;
  texts.tipNumber = kAbsent;
  if (tip) texts.tipNumber.Format(_T("%d"), static_cast<int>(device.HalcyTipNumber));
  texts.tipDiameter = kAbsent;
  // The radius can be missing even with a tip number, and is then NaN. A radius of 1.5 shows as
  // "3.0 mm".
  if (tip && !std::isnan(device.HalcyTipRadius)) {
    texts.tipDiameter.Format(_T("%0.1f mm"), 2.0 * device.HalcyTipRadius);
  }
  return texts;
}

// The labels and fields of the normal view. The error window 201 and the label 224 are left out on
// purpose, as neither belongs to it.
std::vector<int> CDiagnosticsDialog::InformationControlIds() const {
  return {202, 203, 204, 205, 211, 206, 207, 208, 217, 213, 214,
          215, 222, 216, 219, 225, 221, 210, 209, 218, 220, 223};
}

std::optional<MTriggerLimits> CDiagnosticsDialog::ReadTriggerLimits() {
  MOcmmStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MOcmmStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
  return std::nullopt;
}

void CDiagnosticsDialog::UpdateDiagnostics() {
  // If the reading raises, m_texts keeps its former texts and ShowTexts is not reached.
  m_texts = ReadDiagnosticsTexts(MString::FromBSTR(GetProperties()));
  ShowTexts();
}

void CDiagnosticsDialog::ShowTexts() {
  // Without a window there are no controls to fill; the texts stay in m_texts.
  if (!m_hWnd) return;
  const std::pair<int, const MString*> fields[] = {
      {kDriverVersionId, &m_texts.driverVersion}, {kDescriptionId, &m_texts.description},
      {kOrbisVersionId, &m_texts.orbisVersion},   {kCameraSerialId, &m_texts.cameraSerial},
      {kVexscanSerialId, &m_texts.vexscanSerial}, {kMaxScanRateId, &m_texts.maxScanRate},
      {kHalcySerialId, &m_texts.halcySerial},     {kTipNumberId, &m_texts.tipNumber},
      {kTipDiameterId, &m_texts.tipDiameter},     {kLedCountId, &m_texts.ledCount}};
  for (const auto& [id, text] : fields) SetDlgItemText(id, static_cast<const TCHAR*>(*text));
}
