// The scanner module's settings: how the conversion thread extracts the laser line, the scanner
// state pushed to the devices when the scanner is powered, and the capture thread's
// temperature source.
#include "framework/core/tracing.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/module/moduleerrors.h"

using scannermodule::AtBoundary;
using scannermodule::Check;
using scannermodule::Raise;

namespace {

// Whether the sensor reports a Vinta-family type (its information's "sensorType"); false when
// it reports none.
bool IsVintaSensor(IUnknown* sensor) {
  CComQIPtr<DICoInfoProvider> info(sensor);
  if (!info) return false;
  CComBSTR key(u"sensorType");
  CComVariant type;
  // A failed lookup and a value of any type but a string both count as not Vinta, so the
  // thresholds are then left alone.
  if (FAILED(info->GetInfo(key, &type)) || type.vt != VT_BSTR) return false;
  const MString text = MString::FromBSTR(type.bstrVal);
  return CCoKeskD::SensorTypeFromText(static_cast<const TCHAR*>(text)) == CCoKeskD::kSensorVinta;
}

}  // namespace

HRESULT CCoMScannerModuleKeskD::SetProcessingSettings(BSTR processingSettings) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SetProcessingSettings");
  return AtBoundary(_T("SetProcessingSettings"), IID_DIScannerModule, [&] {
    // The document is read in full before the thread is looked at or touched, so one that cannot
    // be read raises here and leaves the running settings as they were.
    const MProcessingSettings settings = scannermodule::ReadProcessingSettings(processingSettings);
    if (!m_conversionThread) Raise(_T("SetProcessingSettings"), _T("NotInitialised"));
    m_conversionThread->SetFilterSettings(settings);
    SignalReloadConversionSettings();
  });
}

HRESULT CCoMScannerModuleKeskD::SetProcessingSettingsHack(VARIANT_BOOL enableReflectionFilter,
                                                          int weakSignalRecoveryPercentage) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SetProcessingSettingsHack");
  return AtBoundary(_T("SetProcessingSettingsHack"), IID_DIScannerModule, [&] {
    // The bool selects the overload below, which throws instead of returning an HRESULT;
    // AtBoundary turns its MException into E_FAIL. Any value but VARIANT_TRUE (-1) means off, so a
    // caller that passes 1 switches the filter off.
    SetProcessingSettings(enableReflectionFilter == VARIANT_TRUE, weakSignalRecoveryPercentage);
  });
}

// Compares the two requested values with those in force and does the costlier work, a reload and
// an event, only for a real change. Throws MException, so a COM entry point has to call it inside
// AtBoundary.
void CCoMScannerModuleKeskD::SetProcessingSettings(bool enableReflectionFilter,
                                                   int weakSignalRecoveryPercentage) {
  // The percentage is checked first: one outside 0 to 100 raises before the registry or the thread
  // is changed.
  const BYTE threshold = scannermodule::WeakSignalThreshold(weakSignalRecoveryPercentage);
  if (!m_conversionThread) Raise(_T("SetProcessingSettings"), _T("NotInitialised"));
  // This has to be read before the write below, which replaces the stored value it compares with.
  const bool filterChanged = scannermodule::IsReflectionFilterEnabled() != enableReflectionFilter;
  if (filterChanged) scannermodule::WriteReflectionFilterEnabled(enableReflectionFilter);
  // Starting from the thread's current settings keeps every value that is not set here.
  MProcessingSettings settings;
  m_conversionThread->GetProcessingSettings(settings);
  bool settingsChanged = false;
  // For other sensors the percentage is only range-checked; the thresholds stay as they are.
  if (IsVintaSensor(m_sensor)) {
    // These are references into settings, so the comparison must come before the two assignments.
    // With 40 percent the threshold is 50 - 20 = 30, and settingsChanged is true unless both
    // values were already 30.
    MInterpolatorSettings& interpolator = settings.GetInterpolatorSettings();
    BYTE& minThreshold = interpolator.GetColumnInterpolatorSettings().MinThreshold;
    LONG& minPeakHeight = interpolator.GetReflectionFilterSettings().MinPeakHeight;
    settingsChanged = minThreshold != threshold || minPeakHeight != threshold;
    minThreshold = threshold;
    minPeakHeight = threshold;
  }
  if (!filterChanged && !settingsChanged) return;
  m_conversionThread->SetFilterSettings(settings);
  SignalReloadConversionSettings();
  // Sinks hear only about the filter switch; a changed threshold alone reloads the conversion
  // without an event.
  if (filterChanged) FireReflectionFilterEnabled(enableReflectionFilter ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CCoMScannerModuleKeskD::SetReflectionFilterEnabled(VARIANT_BOOL enabled) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SetReflectionFilterEnabled");
  return AtBoundary(_T("SetReflectionFilterEnabled"), IID_DIScannerModule, [&] {
    const bool on = enabled == VARIANT_TRUE;
    // Written, signalled and fired even when the value is unchanged, unlike in the two-value
    // setter. A failed write throws, so neither the reload nor the event follows it.
    scannermodule::WriteReflectionFilterEnabled(on);
    SignalReloadConversionSettings();
    // The event carries the stored value, so that no sink reads a value other than -1 as on.
    FireReflectionFilterEnabled(on ? VARIANT_TRUE : VARIANT_FALSE);
  });
}

HRESULT CCoMScannerModuleKeskD::IsReflectionFilterEnabled(VARIANT_BOOL* enabled) {
  if (enabled == nullptr) {
    // Run only to set the thread's error information; its E_FAIL is dropped in favour of
    // E_POINTER.
    AtBoundary(_T("IsReflectionFilterEnabled"), IID_DIScannerModule,
               [] { Raise(_T("IsReflectionFilterEnabled"), _T("ArgumentNull")); });
    return E_POINTER;
  }
  *enabled = scannermodule::IsReflectionFilterEnabled() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCoMScannerModuleKeskD::SetImageClipping(enumImageClipping clipping) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "SetImageClipping");
  // A value outside 0 to 2 raises in WriteImageClipping and reaches the caller as E_FAIL. No
  // reload is signalled here.
  return AtBoundary(_T("SetImageClipping"), IID_DIScannerModule,
                    [&] { scannermodule::WriteImageClipping(clipping); });
}

HRESULT CCoMScannerModuleKeskD::Set3DANRMode(VARIANT_BOOL enable) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "Set3DANRMode");
  // A missing conversion thread is no error here, in contrast to SetProcessingSettings.
  if (m_conversionThread) m_conversionThread->Enable3DAnr(enable == VARIANT_TRUE);
  SignalReloadConversionSettings();
  return S_OK;
}

// ---- The scanner state on the devices ----

void CCoMScannerModuleKeskD::ConfigureScanner() {
  FLOW_METHOD(CCoMScannerModuleKeskD, "ConfigureScanner");
  const TCHAR* const op = _T("ConfigureScanner");
  // E_POINTER makes Raise build a cascaded error with an HRESULT beneath, as if the call itself
  // had failed.
  if (!m_sensor) Raise(op, _T("GetScannerPowerEnabled"), E_POINTER);
  USHORT powered = 0;
  Check(m_sensor->GetScannerPowerEnabled(&powered), m_sensor, op, _T("GetScannerPowerEnabled"));
  // An unpowered scanner is a normal case: nothing is sent to the devices and nothing is raised.
  if (powered == 0) return;
  // Raises on failure, so the state is pushed only after the startup configuration has succeeded.
  ConfigKeskD();
  PushScannerState(m_scannerState);
}

void CCoMScannerModuleKeskD::ConfigKeskD() {
  const TCHAR* const op = _T("ConfigKeskD");
  CComPtr<IStartupConfigKeskD> startup;
  scannermodule::Query(m_calibration, startup, op, _T("QueryStartupConfig"));
  Check(startup->ConfigKeskD(m_sensorUnknown), startup, op, _T("ConfigKeskD"));
}

void CCoMScannerModuleKeskD::PushScannerState(const MScannerState& state) {
  FLOW_METHOD(CCoMScannerModuleKeskD, "PushScannerState");
  const TCHAR* const op = _T("PushScannerState");
  // Both required interfaces are fetched before the first setting is sent, so a missing one raises
  // with nothing yet changed by this method.
  CComPtr<DILaser> laser;
  scannermodule::Query(m_laser, laser, op, _T("QueryLaser"));
  CComPtr<DICoKeskDstsCapture> capture;
  scannermodule::Query(m_sensor, capture, op, _T("QueryCapture"));
  // Only exposure time 0 is used, and it has to fit the 16 bits of a USHORT.
  Check(capture->SetIntegrationLines(static_cast<USHORT>(state.GetExposureTime(0))), capture, op,
        _T("SetIntegrationLines"));
  // DILaser3 is optional: without it both DLPC steps are skipped and the intensity is still set.
  CComQIPtr<DILaser3> dlpcLaser(laser.p);
  // DLPC is off while the intensity is written and comes back on afterwards only if the state asks
  // for it, so the order of these three calls matters.
  if (dlpcLaser) Check(dlpcLaser->DisableDLPC(), dlpcLaser, op, _T("DisableDLPC"));
  Check(laser->put_Intensity(state.GetMaxLaserIntensity()), laser, op, _T("PutIntensity"));
  if (dlpcLaser && state.GetDLPCEnabled()) Check(dlpcLaser->EnableDLPC(), dlpcLaser, op, _T("EnableDLPC"));
  if (CComQIPtr<DILaser2> channelLaser{laser.p}) {
    // Mask 7 has its three low bits set and selects all channels; any other value, say 2, is
    // passed on unchanged as a single channel mode.
    if (state.GetChannelModeMask() == 7) {
      Check(channelLaser->EnableAllChannelMode(), channelLaser, op, _T("EnableAllChannelMode"));
    } else {
      Check(channelLaser->EnableSingleChannelMode(state.GetChannelModeMask()), channelLaser, op,
            _T("EnableSingleChannelMode"));
    }
  }
}

double CCoMScannerModuleKeskD::GetTemperature() {
  // Returns before any device is queried, so a virtual temperature works without an image grabber.
  if (m_virtualTemperature.use) return m_virtualTemperature.value;
  FLOW_METHOD(CCoMScannerModuleKeskD, "GetTemperature");
  const TCHAR* const op = _T("GetTemperature");
  CComPtr<DICoKeskDstsSensor> sensor;
  scannermodule::Query(m_imageGrabber, sensor, op, _T("GetSensorInterface"));
  double celsius = 0;
  // A failed reading throws; the initial 0 is never returned in its place.
  Check(sensor->GetTemperature(0, &celsius), sensor, op, _T("GetTemperature"));
  return celsius;
}
