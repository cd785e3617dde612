// The laser power, spot laser, LED and laser power control (DLPC) settings of the sensor
// device object.
#include "framework/core/merrorcom.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"

using namespace keskdvalues;

namespace {

// Setters here send a command to the controller first; once it succeeds they refresh the cached
// device info where a copy is kept, and then fire a setting-changed event for listeners. Getters
// ask the controller again instead of reading that cache. Errors travel in two ways: plain methods
// return the HRESULT of their command, while the Internal methods throw and are wrapped by a
// public method that turns the exception into an HRESULT. LaserOn follows the second way but
// changes no cache and fires no event.
constexpr const IID& kLaserPower = IID_DICoKeskDstsLaserPower;
constexpr const IID& kSpotLaser = IID_DICoKeskDstsSpotLaser;
constexpr const IID& kLed = IID_DICoKeskDstsLEDControl;
constexpr const IID& kDlpc = IID_DICoKeskDstsDLPControl;
// Element counts, not bytes: both tables hold USHORT values, so they take 2048 and 8192 bytes.
constexpr ULONG kPerLineTableSize = 1024, kLinearisationSize = 4096;

}  // namespace

// The value goes through a local, so a failed command leaves the caller's variable as it was. A
// null pointer is accepted: the command is still sent and its result is dropped.
HRESULT CCoKeskD::GetLaserPower(USHORT* power) {
  USHORT read = 0;
  const HRESULT hr = KESKD_COMMAND(kLaserPower, GetLaserPower, &read);
  if (SUCCEEDED(hr) && power) *power = read;
  return hr;
}

// Reports failure by throwing, so the cache and the event are reached only after the controller
// has accepted the value. Keep that order, or listeners and the cache could show a power the
// sensor never took.
void CCoKeskD::InternalSetLaserPower(USHORT power) {
  SendOrThrow(_T("SetLaserPower"), _T("CmdSetLaserPower"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetLaserPower(power); });
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().LaserPower = power; });
  CComVariant value = I4(power);
  FireOnSettingChanged(M_KeskDSC_LASER_POWER, &value);
}

// Exceptions must not cross the COM boundary; Catching turns whatever InternalSetLaserPower throws
// into the returned HRESULT.
HRESULT CCoKeskD::SetLaserPower(USHORT power) {
  return Catching(_T("SetLaserPower"), kLaserPower, [&] { InternalSetLaserPower(power); });
}

HRESULT CCoKeskD::SetPerLineLPTableValue(SHORT index, USHORT value) {
  // The COM signature is signed but the controller takes an unsigned position, so a negative index
  // is not rejected here: -1 goes out as 65535, and it is left to the command to refuse it.
  const USHORT position = static_cast<USHORT>(index);
  const HRESULT hr = KESKD_COMMAND(kLaserPower, SetPerLineLPTableValue, position, value);
  if (FAILED(hr)) return hr;
  // A single event value has to tell listeners both which entry changed and what it now holds.
  CComVariant event = PairValue(value, position);
  FireOnSettingChanged(M_KeskDSC_PER_LINE_LP_TABLE_VALUE, &event);
  return S_OK;
}

HRESULT CCoKeskD::GetPerLineLPTableValue(SHORT index, USHORT* value) {
  USHORT read = 0;
  const HRESULT hr =
      KESKD_COMMAND(kLaserPower, GetPerLineLPTableValue, static_cast<USHORT>(index), &read);
  if (SUCCEEDED(hr) && value) *value = read;
  return hr;
}

// The offset is not kept in the cached device info, so a later reader has to ask the controller
// through GetPerLineLPTableOffset.
HRESULT CCoKeskD::SetPerLineLPTableOffset(USHORT offset) {
  const HRESULT hr = KESKD_COMMAND(kLaserPower, SetPerLineLPTableOffset, offset);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(offset);
  FireOnSettingChanged(M_KeskDSC_PER_LINE_LP_TABLE_OFFSET, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetPerLineLPTableOffset(USHORT* offset) {
  USHORT read = 0;
  const HRESULT hr = KESKD_COMMAND(kLaserPower, GetPerLineLPTableOffset, &read);
  if (SUCCEEDED(hr) && offset) *offset = read;
  return hr;
}

HRESULT CCoKeskD::SetPerLineLPTable(VARIANT table) {
  // SetTable is given the expected element type and count together with two callbacks, one that
  // sends the data and one that stores it in the cache.
  const HRESULT hr = SetTable(
      _T("SetPerLineLPTable"), kLaserPower, table, VT_UI2, kPerLineTableSize,
      [](IKeskDClientCtrl& ctrl, const void* data) {
        return ctrl.CmdSetPerLineLPTable(static_cast<const USHORT*>(data));
      },
      [](MDeviceInfoKeskD&, const void*) {});
  if (FAILED(hr)) return hr;
  // The event passes on the caller's own array by address; it is not read back from the
  // controller.
  FireOnSettingChanged(M_KeskDSC_PER_LINE_LP_TABLE, &table);
  return S_OK;
}

HRESULT CCoKeskD::GetPerLineLPTable(VARIANT* table) {
  // The type and count must match those in SetPerLineLPTable, because the controller fills the
  // buffer as 1024 USHORT values.
  return GetTable(_T("GetPerLineLPTable"), kLaserPower, table, VT_UI2, kPerLineTableSize,
                  [](IKeskDClientCtrl& ctrl, void* data) {
                    return ctrl.CmdGetPerLineLPTable(static_cast<USHORT*>(data));
                  });
}

HRESULT CCoKeskD::SetLinearisationLPLUTValue(SHORT index, USHORT value) {
  const USHORT position = static_cast<USHORT>(index);
  const HRESULT hr = KESKD_COMMAND(kLaserPower, SetLinearisationLPLUTValue, position, value);
  if (FAILED(hr)) return hr;
  // The cache is touched only for positions 0 to 4095. The signed test is needed as well as the
  // unsigned one, since the cast has already turned a negative index into a large position.
  if (index >= 0 && position < kLinearisationSize) {
    UpdateCache([&](MDeviceInfoKeskD& cache) {
      MArray<USHORT>& table = cache.GetChannelSettings().LaserPowerLinearizTable;
      // The cached table may still be empty or shorter, as it gets its full size when a whole
      // table is set. Such an entry is skipped rather than growing the table with gaps.
      if (position < table.GetSize()) table[position] = value;
    });
  }
  CComVariant event = PairValue(value, position);
  FireOnSettingChanged(M_KeskDSC_LINEARISATION_LPLUT_VALUE, &event);
  return S_OK;
}

HRESULT CCoKeskD::GetLinearisationLPLUTValue(SHORT index, USHORT* value) {
  USHORT read = 0;
  const HRESULT hr =
      KESKD_COMMAND(kLaserPower, GetLinearisationLPLUTValue, static_cast<USHORT>(index), &read);
  if (SUCCEEDED(hr) && value) *value = read;
  return hr;
}

// Replaces the whole table on the controller and in the cache, in contrast to
// SetLinearisationLPLUTValue, which changes one entry of both.
HRESULT CCoKeskD::SetLinearisationLPLUT(VARIANT table) {
  const HRESULT hr = SetTable(
      _T("SetLinearisationLPLUT"), kLaserPower, table, VT_UI2, kLinearisationSize,
      [](IKeskDClientCtrl& ctrl, const void* data) {
        return ctrl.CmdSetLinearisationLPLUT(static_cast<const USHORT*>(data));
      },
      [](MDeviceInfoKeskD& cache, const void* data) {
        const USHORT* values = static_cast<const USHORT*>(data);
        MArray<USHORT>& lut = cache.GetChannelSettings().LaserPowerLinearizTable;
        // Sized before the copy, so the loop may index all 4096 entries whatever length the cached
        // table had before.
        lut.SetSize(static_cast<int>(kLinearisationSize));
        for (ULONG i = 0; i < kLinearisationSize; ++i) lut[static_cast<int>(i)] = values[i];
      });
  if (FAILED(hr)) return hr;
  FireOnSettingChanged(M_KeskDSC_LINEARISATION_LPLUT, &table);
  return S_OK;
}

// Reads from the controller, not from LaserPowerLinearizTable, so the answer does not depend on
// the cache being filled.
HRESULT CCoKeskD::GetLinearisationLPLUT(VARIANT* table) {
  return GetTable(_T("GetLinearisationLPLUT"), kLaserPower, table, VT_UI2, kLinearisationSize,
                  [](IKeskDClientCtrl& ctrl, void* data) {
                    return ctrl.CmdGetLinearisationLPLUT(static_cast<USHORT*>(data));
                  });
}

HRESULT CCoKeskD::SetLaserEnabled(VARIANT_BOOL enabled) {
  // VARIANT_BOOL stores true as -1, so it is reduced to a bool first and then sent as 1 or 0.
  const bool flag = IsTrue(enabled);
  const HRESULT hr = KESKD_COMMAND(kLaserPower, SetLaserEnabled, flag ? 1 : 0);
  if (FAILED(hr)) return hr;
  CComVariant value(flag);
  FireOnSettingChanged(M_KeskDSC_LASER_ENABLED, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetLaserEnabled(VARIANT_BOOL* enabled) {
  // The Boolean getters reject a null pointer before any command is sent, unlike GetLaserPower,
  // which tolerates it.
  if (!enabled) return ArgumentNull(_T("GetLaserEnabled"), kLaserPower);
  // The controller answers with one byte while VARIANT_BOOL is two bytes wide, so the caller's
  // pointer cannot be handed to the command directly.
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kLaserPower, GetLaserEnabled, &flag);
  if (SUCCEEDED(hr)) *enabled = ToVariantBool(flag);
  return hr;
}

// Unlike SetLaserEnabled, this uses the SetSensorLaser call and tells no listener about the
// change.
void CCoKeskD::InternalLaserOn(bool on) {
  SendOrThrow(_T("LaserOn"), _T("SetSensorLaser"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.SetSensorLaser(on ? 1 : 0); });
}

HRESULT CCoKeskD::LaserOn(VARIANT_BOOL on) {
  return Catching(_T("LaserOn"), kLaserPower, [&] { InternalLaserOn(IsTrue(on)); });
}

// Converts a raw power into a share of the LaserPowerRange held in the device info, without a
// command to the controller. With a range of 2048, a power of 512 gives 512 * 100.0 / 2048 = 25.
// The 100.0 forces floating-point arithmetic; in integers the fraction would be lost.
HRESULT CCoKeskD::CalculateLaserPowerPercentage(USHORT power, double* percentage) {
  return Catching(_T("CalculateLaserPowerPercentage"), kLaserPower, [&] {
    // Thrown instead of returned because this runs inside Catching, which produces the HRESULT.
    if (!percentage) {
      throw MException(
          MError(_T("CCoKeskD"), _T("CalculateLaserPowerPercentage"), _T("ArgumentNull")));
    }
    const USHORT range = GetDeviceInfo().GetChannelSettings().LaserPowerRange;
    *percentage = power * 100.0 / range;
  });
}

HRESULT CCoKeskD::SetSpotLaserFixed(USHORT level) {
  const HRESULT hr = KESKD_COMMAND(kSpotLaser, SetSpotLaserFixed, level);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(level);
  FireOnSettingChanged(M_KeskDSC_SPOT_LASER_FIXED, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetSpotLaserFixed(USHORT* level) {
  if (!level) return ArgumentNull(_T("GetSpotLaserFixed"), kSpotLaser);
  return KESKD_COMMAND(kSpotLaser, GetSpotLaserFixed, level);
}

// Both limits travel in one command and one event, so neither the controller nor a listener sees a
// new minimum paired with an old maximum.
HRESULT CCoKeskD::SetSpotLaserAuto(USHORT minLevel, USHORT maxLevel) {
  const HRESULT hr = KESKD_COMMAND(kSpotLaser, SetSpotLaserAuto, minLevel, maxLevel);
  if (FAILED(hr)) return hr;
  CComVariant value = PairValue(minLevel, maxLevel);
  FireOnSettingChanged(M_KeskDSC_SPOT_LASER_AUTO, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetSpotLaserAuto(USHORT* minLevel, USHORT* maxLevel) {
  // Both pointers are required, as the command writes straight into them.
  if (!minLevel || !maxLevel) return ArgumentNull(_T("GetSpotLaserAuto"), kSpotLaser);
  return KESKD_COMMAND(kSpotLaser, GetSpotLaserAuto, minLevel, maxLevel);
}

// The throwing half of SetSpotLaserEnabled. The event is fired here and not in the wrapper, so
// code calling this method directly still notifies listeners.
void CCoKeskD::InternalSetSpotLaserEnabled(bool enabled) {
  SendOrThrow(_T("SetSpotLaserEnabled"), _T("CmdSetSpotLaserEnabled"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetSpotLaserEnabled(enabled ? 1 : 0); });
  CComVariant value(enabled);
  FireOnSettingChanged(M_KeskDSC_SPOT_LASER_ENABLED, &value);
}

HRESULT CCoKeskD::SetSpotLaserEnabled(VARIANT_BOOL enabled) {
  return Catching(_T("SetSpotLaserEnabled"), kSpotLaser,
                  [&] { InternalSetSpotLaserEnabled(IsTrue(enabled)); });
}

HRESULT CCoKeskD::GetSpotLaserEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return ArgumentNull(_T("GetSpotLaserEnabled"), kSpotLaser);
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kSpotLaser, GetSpotLaserEnabled, &flag);
  if (SUCCEEDED(hr)) *enabled = ToVariantBool(flag);
  return hr;
}

HRESULT CCoKeskD::SetSpotLaserMode(BYTE mode) {
  const HRESULT hr = KESKD_COMMAND(kSpotLaser, SetSpotLaserMode, mode);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(mode);
  FireOnSettingChanged(M_KeskDSC_SPOT_LASER_MODE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetSpotLaserMode(BYTE* mode) {
  if (!mode) return ArgumentNull(_T("GetSpotLaserMode"), kSpotLaser);
  return KESKD_COMMAND(kSpotLaser, GetSpotLaserMode, mode);
}

HRESULT CCoKeskD::SetLEDState(BYTE index, BYTE state, USHORT blinkMilliseconds) {
  const HRESULT hr = KESKD_COMMAND(kLed, SetLEDState, index, state, blinkMilliseconds);
  if (FAILED(hr)) return hr;
  // Packs the three arguments into 32 bits: index in bits 0 to 7, state in bits 8 to 15, blink
  // time in the upper half. Index 1, state 2 and 500 ms give 0x01F40201. The operands are widened
  // first so that the shift by 16 works on unsigned 32-bit values.
  CComVariant value =
      I4(index | std::uint32_t{state} << 8 | std::uint32_t{blinkMilliseconds} << 16);
  FireOnSettingChanged(M_KeskDSC_LED_STATE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetLEDState(BYTE index, BYTE* state, USHORT* blinkMilliseconds) {
  // The index is input only; the two results are written by the command directly into the caller's
  // variables.
  if (!state || !blinkMilliseconds) return ArgumentNull(_T("GetLEDState"), kLed);
  return SendCommand(_T("CmdGetLEDState"), _T("CmdGetLEDState"), kLed,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl.CmdGetLEDState(index, state, blinkMilliseconds);
                     });
}

// Sends all twelve parameters in one command, then publishes them as one array event. Listeners
// tell the values apart by position alone, so the order in the array has to stay that of the
// parameters.
void CCoKeskD::InternalSetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                               BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval,
                               bool visel, bool greedy, bool freeze, BYTE peakWidth,
                               USHORT maxLp) {
  SendOrThrow(_T("SetDLPC"), _T("CmdSetDLPC"), [&](IKeskDClientCtrl& ctrl) {
    return ctrl.CmdSetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                           spikeTolInterval, visel ? 1 : 0, greedy ? 1 : 0, freeze ? 1 : 0,
                           peakWidth, maxLp);
  });
  // The flags as sign-extended VARIANT_BOOL values.
  const ULONG values[12] = {rws,        ueThreshold,      ueTargetLp,           oeThreshold,
                            oeTargetInt, targetInt,       spikeTolInterval,     visel ? ~0u : 0u,
                            greedy ? ~0u : 0u, freeze ? ~0u : 0u, peakWidth, maxLp};
  CComVariant event;
  // The array is built after the command, so a failure here throws although the controller already
  // has the new values; no event is fired then.
  const HRESULT hr = AllocVariantArray(&event, 12, VT_UI4, values);
  if (FAILED(hr)) {
    // The COM error comes first in the chain, followed by the entry saying which method and call
    // it arose in.
    MException chain{MErrorCom(hr)};
    chain.Add(MError(_T("CCoKeskD"), _T("SetDLPC"), _T("AllocVariantArray")));
    throw chain;
  }
  FireOnSettingChanged(M_KeskDSC_DLPC, &event);
}

HRESULT CCoKeskD::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                          BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval,
                          VARIANT_BOOL visel, VARIANT_BOOL greedy, VARIANT_BOOL freeze,
                          BYTE peakWidth, USHORT maxLp) {
  return Catching(_T("SetDLPC"), kDlpc, [&] {
    InternalSetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                    spikeTolInterval, IsTrue(visel), IsTrue(greedy), IsTrue(freeze), peakWidth,
                    maxLp);
  });
}

HRESULT CCoKeskD::GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                          BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                          VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                          BYTE* peakWidth, USHORT* maxLp) {
  // All twelve pointers are checked up front because nine of them are passed on to the command
  // unchanged.
  if (!rws || !ueThreshold || !ueTargetLp || !oeThreshold || !oeTargetInt || !targetInt ||
      !spikeTolInterval || !visel || !greedy || !freeze || !peakWidth || !maxLp) {
    return ArgumentNull(_T("GetDLPC"), kDlpc);
  }
  // Receives the three flags as bytes, in the order visel, greedy, freeze. They are converted only
  // after success, so on failure the caller's flags keep their values.
  BYTE flags[3] = {};
  const HRESULT hr = KESKD_COMMAND(kDlpc, GetDLPC, rws, ueThreshold, ueTargetLp, oeThreshold,
                                   oeTargetInt, targetInt, spikeTolInterval, &flags[0],
                                   &flags[1], &flags[2], peakWidth, maxLp);
  if (FAILED(hr)) return hr;
  *visel = ToVariantBool(flags[0]);
  *greedy = ToVariantBool(flags[1]);
  *freeze = ToVariantBool(flags[2]);
  return S_OK;
}

// Besides the sensor, the current scanner module has to learn the new state. The module is told
// before the event is fired, so a listener that asks it sees the new state, and the reload signal
// comes last.
void CCoKeskD::InternalSetDLPCEnabled(bool enabled) {
  SendOrThrow(_T("SetDLPCEnabled"), _T("CmdSetDLPCEnabled"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetDLPCEnabled(enabled ? 1 : 0); });
  const CurrentScannerModule module;
  // By now the controller has carried out the command; without a module the method throws and
  // neither the event nor the reload follows.
  if (!module) throw MException(MError(_T("CCoKeskD"), _T("SetDLPCEnabled"), _T("NoScannerModule")));
  module->SetDLPCEnabledState(enabled);
  CComVariant value(enabled);
  FireOnSettingChanged(M_KeskDSC_DLPC_ENABLED, &value);
  module->SignalReloadHardwareSettings();
}

HRESULT CCoKeskD::SetDLPCEnabled(VARIANT_BOOL enabled) {
  return Catching(_T("SetDLPCEnabled"), kDlpc, [&] { InternalSetDLPCEnabled(IsTrue(enabled)); });
}

HRESULT CCoKeskD::GetDLPCEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return ArgumentNull(_T("GetDLPCEnabled"), kDlpc);
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kDlpc, GetDLPCEnabled, &flag);
  if (SUCCEEDED(hr)) *enabled = ToVariantBool(flag);
  return hr;
}
