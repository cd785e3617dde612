// The triggering and sensor settings of the sensor device object. Trigger times are cached in
// microseconds.
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"

using namespace keskdvalues;

namespace {

// Sends trigger settings to the controller and mirrors some of them in the cached scanner
// settings. Delays and widths can be set in counter ticks or in seconds; both forms end in the
// same cached microsecond field, so the last successful call decides its value. The tick form
// depends on the cached prescaler for that conversion. Events carry the unit the caller used, and
// getters ask the controller, not the cache. The sensor queries at the end fire no events.
constexpr const IID& kTriggering = IID_DICoKeskDstsTriggering;
constexpr const IID& kSensor = IID_DICoKeskDstsSensor;
constexpr std::uint64_t kTriggeringClockHz = 27000000;
// Absolute zero, returned by GetTemperature as a value no real measurement can have.
constexpr double kZeroCelsius = -273.15;

// Microseconds of a time in prescaled counter ticks; all ones for a prescaler of 0.
ULONG TicksToMicroseconds(USHORT ticks, ULONG prescaler) {
  if (prescaler == 0) return 0xFFFFFFFFu;
  // Multiplies before dividing to keep precision: 1000 ticks at prescaler 270 give 1000 * 270 *
  // 1000000 / 27000000 = 10000 microseconds. Dividing first would round the factor for one tick.
  // The remainder is dropped, so 10 ticks at prescaler 1 give 0.
  return static_cast<ULONG>(std::uint64_t{ticks} * prescaler * 1000000u / kTriggeringClockHz);
}

// Cuts off fractions of a microsecond instead of rounding; 0.5 seconds become 500000.
ULONG SecondsToMicroseconds(double seconds) { return static_cast<ULONG>(seconds * 1000000.0); }

}  // namespace

// Comes from the device info without a command, so tick conversions are only as current as that
// copy.
ULONG CCoKeskD::CachedPrescaler() const {
  return GetDeviceInfo().GetScannerSettings().FPGA_CounterPrescaller;
}

HRESULT CCoKeskD::SetTriggering(VARIANT_BOOL on) {
  const bool flag = IsTrue(on);
  // The on/off state is not cached; GetTriggering asks the controller for it.
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggering, flag ? 1 : 0);
  if (FAILED(hr)) return hr;
  CComVariant value(flag);
  FireOnSettingChanged(M_KeskDSC_TRIGGERING, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggering(VARIANT_BOOL* on) {
  if (!on) return ArgumentNull(_T("GetTriggering"), kTriggering);
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kTriggering, GetTriggering, &flag);
  if (SUCCEEDED(hr)) *on = ToVariantBool(flag);
  return hr;
}

// Also called by SetTriggerSkipPulseCount, so its event can be fired without a client having set
// the mode itself.
HRESULT CCoKeskD::SetTriggerMode(ULONG mode) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerMode, mode);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(mode);
  FireOnSettingChanged(M_KeskDSC_TRIGGERING_MODE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerMode(ULONG* mode) {
  if (!mode) return ArgumentNull(_T("GetTriggerMode"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerMode, mode);
}

HRESULT CCoKeskD::SetTriggerActiveState(VARIANT_BOOL state) {
  const bool flag = IsTrue(state);
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerActiveState, flag ? 1 : 0);
  if (FAILED(hr)) return hr;
  // The cache holds the normalised bool, not the caller's VARIANT_BOOL, and is updated before
  // listeners are told.
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetScannerSettings().TrigrActiveState = flag; });
  CComVariant value(flag);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_ACTIVE_STATE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerActiveState(VARIANT_BOOL* state) {
  if (!state) return ArgumentNull(_T("GetTriggerActiveState"), kTriggering);
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kTriggering, GetTriggerActiveState, &flag);
  if (SUCCEEDED(hr)) *state = ToVariantBool(flag);
  return hr;
}

HRESULT CCoKeskD::SetTriggerSinglePulseDelay(USHORT ticks) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerSinglePulseDelay, ticks);
  if (FAILED(hr)) return hr;
  // The controller gets ticks but the cache keeps microseconds. The conversion uses the prescaler
  // cached at this moment; this method does not recompute the field if the prescaler changes
  // later.
  const ULONG microseconds = TicksToMicroseconds(ticks, CachedPrescaler());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().TrigrSinglePulseDelay = microseconds;
  });
  // Listeners receive the ticks as passed in, not the converted time.
  CComVariant value = I4(ticks);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_SINGLE_PULSE_DELAY, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerSinglePulseDelay(USHORT* ticks) {
  if (!ticks) return ArgumentNull(_T("GetTriggerSinglePulseDelay"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerSinglePulseDelay, ticks);
}

// Sends the seconds as they are and leaves the tick conversion to the other side of the command;
// no prescaler is needed here. It overwrites the field that SetTriggerSinglePulseDelay also
// writes, but fires a different event, so a listener interested in the delay has to handle both.
HRESULT CCoKeskD::SetTriggerSinglePulseDelayS(double seconds) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerSinglePulseDelayS, seconds);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().TrigrSinglePulseDelay = SecondsToMicroseconds(seconds);
  });
  CComVariant value(seconds);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_SINGLE_PULSE_DELAY_S, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerSinglePulseDelayS(double* seconds) {
  if (!seconds) return ArgumentNull(_T("GetTriggerSinglePulseDelayS"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerSinglePulseDelayS, seconds);
}

HRESULT CCoKeskD::SetTriggerRepeatPulseDelay(USHORT ticks) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerRepeatPulseDelay, ticks);
  if (FAILED(hr)) return hr;
  // Follows the single pulse delay but fills its own field, so the two delays are cached
  // independently.
  const ULONG microseconds = TicksToMicroseconds(ticks, CachedPrescaler());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().TrigrRepeatPulseDelay = microseconds;
  });
  CComVariant value = I4(ticks);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_REPEAT_PULSE_DELAY, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerRepeatPulseDelay(USHORT* ticks) {
  if (!ticks) return ArgumentNull(_T("GetTriggerRepeatPulseDelay"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerRepeatPulseDelay, ticks);
}

HRESULT CCoKeskD::SetTriggerRepeatPulseDelayS(double seconds) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerRepeatPulseDelayS, seconds);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    // The same field as in the tick form, again in microseconds, so readers of the cache need not
    // know which setter was used.
    cache.GetScannerSettings().TrigrRepeatPulseDelay = SecondsToMicroseconds(seconds);
  });
  CComVariant value(seconds);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_REPEAT_PULSE_DELAY_S, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerRepeatPulseDelayS(double* seconds) {
  if (!seconds) return ArgumentNull(_T("GetTriggerRepeatPulseDelayS"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerRepeatPulseDelayS, seconds);
}

HRESULT CCoKeskD::SetTriggerSinglePulseWidth(USHORT ticks) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerSinglePulseWidth, ticks);
  if (FAILED(hr)) return hr;
  // With a cached prescaler of 0 the width is stored as 0xFFFFFFFF, while the command itself has
  // already succeeded.
  const ULONG microseconds = TicksToMicroseconds(ticks, CachedPrescaler());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().TrigrSinglePulseWidth = microseconds;
  });
  CComVariant value = I4(ticks);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_SINGLE_PULSE_WIDTH, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerSinglePulseWidth(USHORT* ticks) {
  if (!ticks) return ArgumentNull(_T("GetTriggerSinglePulseWidth"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerSinglePulseWidth, ticks);
}

HRESULT CCoKeskD::SetTriggerRepeatPulseWidth(USHORT ticks) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerRepeatPulseWidth, ticks);
  if (FAILED(hr)) return hr;
  // Converted outside the lambda, before UpdateCache is entered, as the prescaler is read from the
  // device info too.
  const ULONG microseconds = TicksToMicroseconds(ticks, CachedPrescaler());
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().TrigrRepeatPulseWidth = microseconds;
  });
  CComVariant value = I4(ticks);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_REPEAT_PULSE_WIDTH, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerRepeatPulseWidth(USHORT* ticks) {
  if (!ticks) return ArgumentNull(_T("GetTriggerRepeatPulseWidth"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerRepeatPulseWidth, ticks);
}

HRESULT CCoKeskD::SetTriggerRepeatPulseCount(USHORT count) {
  const HRESULT hr = KESKD_COMMAND(kTriggering, SetTriggerRepeatPulseCount, count);
  if (FAILED(hr)) return hr;
  // A count has no time unit, so it is cached unchanged.
  UpdateCache(
      [&](MDeviceInfoKeskD& cache) { cache.GetScannerSettings().TrigrRepeatPulseCount = count; });
  CComVariant value = I4(count);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_REPEAT_PULSE_COUNT, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerRepeatPulseCount(USHORT* count) {
  if (!count) return ArgumentNull(_T("GetTriggerRepeatPulseCount"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerRepeatPulseCount, count);
}

// The single pulse's width in seconds (the settings documents apply TrigrSinglePulseWidth
// through it).
HRESULT CCoKeskD::SetTriggerPulseWidthS(double seconds) {
  const HRESULT hr =
      SendCommand(_T("SetTriggerSinglePulseWidthS"), _T("CmdSetTriggerPulseWidthS"), kTriggering,
                  [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetTriggerPulseWidthS(seconds); });
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    // Shares its field with SetTriggerSinglePulseWidth; keep both in microseconds.
    cache.GetScannerSettings().TrigrSinglePulseWidth = SecondsToMicroseconds(seconds);
  });
  CComVariant value(seconds);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_PULSE_WIDTH_S, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerPulseWidthS(double* seconds) {
  if (!seconds) return ArgumentNull(_T("GetTriggerPulseWidthS"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerPulseWidthS, seconds);
}

// The count also selects the trigger mode: 2 for any nonzero count, 0 for a count of 0. A mode set
// earlier is therefore overwritten, and a successful call fires two events, first for the mode and
// then for the count.
HRESULT CCoKeskD::SetTriggerSkipPulseCount(USHORT count) {
  HRESULT hr = SetTriggerMode(count != 0 ? 2 : 0);
  if (FAILED(hr)) {
    return SetErrorInfoFromComError(_T("SetTriggerSkipPulseCount"), _T("SetTriggerMode"),
                                    kTriggering, hr);
  }
  // Sent only after the mode was accepted. If this command fails, the mode change stays in force.
  hr = KESKD_COMMAND(kTriggering, SetTriggerSkipPulseCount, count);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(count);
  FireOnSettingChanged(M_KeskDSC_TRIGGER_SKIP_PULSE_COUNT, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetTriggerSkipPulseCount(USHORT* count) {
  if (!count) return ArgumentNull(_T("GetTriggerSkipPulseCount"), kTriggering);
  return KESKD_COMMAND(kTriggering, GetTriggerSkipPulseCount, count);
}

HRESULT CCoKeskD::GetVisorOpen(VARIANT_BOOL* open) {
  if (!open) return ArgumentNull(_T("GetVisorOpen"), kSensor);
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kSensor, GetVisorOpen, &flag);
  if (SUCCEEDED(hr)) *open = ToVariantBool(flag);
  return hr;
}

HRESULT CCoKeskD::GetTemperature(USHORT target, double* celsius) {
  if (!celsius) return ArgumentNull(_T("GetTemperature"), kSensor);
  LONG scannerType = 0;
  // Fails for a type the stored sensor record could not resolve, in which case no temperature is
  // requested.
  if (FAILED(GetScannerType(&scannerType))) {
    return SetErrorInfoFromErrorTree(_T("GetTemperature"), _T("GetScannerType"), kSensor, E_FAIL);
  }
  // For scanner type 0 the controller is not asked; callers have to recognise -273.15 as meaning
  // no reading, since the call returns S_OK.
  if (scannerType == 0) {
    *celsius = kZeroCelsius;
    return S_OK;
  }
  return KESKD_COMMAND(kSensor, GetTemperature, target, celsius);
}

// Answers from the sensor record already held by the object, so no command is sent.
HRESULT CCoKeskD::GetScannerType(LONG* scannerType) {
  if (!scannerType) return ArgumentNull(_T("GetScannerType"), kSensor);
  *scannerType = m_sensorInfo.GetRecord().GetScannerType();
  // The caller's variable has already been set to 5 when this error is returned, so the HRESULT
  // has to be checked before the value is used.
  if (*scannerType == 5) {
    return SetErrorInfoFromErrorName(_T("GetScannerType"), _T("InvalidTypeString"), kSensor,
                                     E_FAIL);
  }
  return S_OK;
}
