/*
 * Reaches the scanner's video window and capture through the control of the API's calibration
 * facet, and asks them for the frame rate a region gives. A rate needs an Initialise that
 * succeeded and the page's own measurement settings. The region's percentages become pixel corners
 * on the video window, and the extent between them goes to the capture with the subsampling and
 * delays of the settings. A failing step of Initialise ends in Release, so a partly built chain is
 * not kept.
 */
#include "api/KeskDScannerCtrls/stroisettings.h"

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/KeskDScannerCtrls/keskdconfigpages.h"

namespace {

// Keeps the value in (0, 100], which also fits the BYTE cast in CalculateFrameRate: 0, -5 and 120
// give 100, 78 stays 78.
double WholeRegionIfOutside(double percent) { return percent <= 0 || percent > 100 ? 100 : percent; }

}  // namespace

bool stRoiSettings::Initialise(IUnknown* facet, IQuorinApiError** error) {
  // Releasing empties m_facet too, so a repeated call with the same facet queries and initialises
  // it again.
  if (IsReady()) Release();
  if (facet != m_facet) {
    m_facet.Release();
    if (facet) facet->QueryInterface(IID_IMeasurementFacetScannerCalibration, reinterpret_cast<void**>(&m_facet));
  }
  // Without the page's settings no rate can be computed, so the facet is not even initialised.
  if (!m_facet || !GetMeasurementSettings()) {
    Release();
    return false;
  }
  DeviceState state = DeviceStateDisconnected;
  if (FAILED(m_facet->GetState(&state, error)) || state == DeviceStateDisconnected ||
      state == DeviceStateError || FAILED(m_facet->Initialise(0, nullptr, error))) {
    Release();
    return false;
  }
  // These hold the steps between; the first failing step ends the && chain, so no later step calls
  // through a null pointer.
  CComPtr<IUnknown> control, calibration, scanner;
  const bool ready =
      SUCCEEDED(m_facet->GetControl(&control, error)) && control &&
      SUCCEEDED(control->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&m_scannerModule))) &&
      SUCCEEDED(m_scannerModule->GetFOVCalibration(&calibration)) && calibration &&
      SUCCEEDED(calibration->QueryInterface(IID_DICoMVideoWindowKeskD, reinterpret_cast<void**>(&m_videoWindow))) &&
      SUCCEEDED(m_scannerModule->GetScanner(&scanner)) && scanner &&
      SUCCEEDED(scanner->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&m_capture)));
  if (!ready) Release();
  return ready;
}

void stRoiSettings::Release() {
  m_scannerModule.Release();
  m_videoWindow.Release();
  m_capture.Release();
  m_facet.Release();
}

MKeskDMeasurementSettings* stRoiSettings::GetMeasurementSettings() {
  // The cast gives null for another library's settings object, which callers take as no settings.
  auto* settings = dynamic_cast<CCoMKeskDMeasSettings*>(m_page->GetMeasurementSettings());
  return settings ? &settings->GetScanningSettings().GetMeasurementSettings() : nullptr;
}

bool stRoiSettings::CalculateFrameRate(double zPercent, double yPercent, double* rate) {
  *rate = 0;
  zPercent = WholeRegionIfOutside(zPercent);
  yPercent = WholeRegionIfOutside(yPercent);
  const MKeskDMeasurementSettings* model = GetMeasurementSettings();
  if (!model || !IsReady()) return false;
  USHORT x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The casts drop the fraction: 78.9 percent is asked for as 78.
  if (FAILED(m_videoWindow->CalculateVideoWindowFromPercentage(static_cast<BYTE>(zPercent),
                                                                static_cast<BYTE>(yPercent), &x1,
                                                                &y1, &x2, &y2))) {
    return false;
  }
  // The corners are both inside the window, hence the + 1: x1 = 0 and x2 = 639 make a width of
  // 640.
  return SUCCEEDED(m_capture->CalculateFrameRate(
      model->SubsamplMode, model->SubsamplHSub, model->SubsamplVSub, model->SubsamplHAvr,
      model->SubsamplVAvr, static_cast<USHORT>(model->RowDelay), static_cast<USHORT>(model->FrameDelay),
      static_cast<USHORT>(x2 - x1 + 1), static_cast<USHORT>(y2 - y1 + 1), rate));
}
