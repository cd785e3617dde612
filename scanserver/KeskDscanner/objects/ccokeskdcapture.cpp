// The capture and image intensity settings of the sensor device object.
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"

using namespace keskdvalues;

namespace {

constexpr const IID& kCapture = IID_DICoKeskDstsCapture;
constexpr const IID& kIntensity = IID_DICoKeskDstsImageIntensity;
// Entry count of the intensity table, one byte per entry. It sizes the transfer and the cached
// copy and bounds the index in SetIntensityLUTValue, so these stay in step.
constexpr ULONG kIntensityLutSize = 1024;

}  // namespace

// Sends the window, then mirrors it in the cache, then fires the event. A failed command leaves by
// exception, so neither the cache nor the listeners get a window the device refused. Callers need
// Catching to turn the exception into an HRESULT.
void CCoKeskD::InternalSetVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) {
  SendOrThrow(_T("InternalSetVideoWindow"), _T("CmdSetVideoWindow"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetVideoWindow(x1, y1, x2, y2); });
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    MDeviceInfoDigitalChannel& channel = cache.GetChannelSettings();
    channel.VideoWin_x1 = x1;
    channel.VideoWin_y1 = y1;
    // Both corners belong to the window, hence the + 1: x1 = 100 and x2 = 299 give a width of 200.
    // The cast is there because USHORT arithmetic is done in int.
    channel.VideoWin_W = static_cast<USHORT>(x2 - x1 + 1);
    channel.VideoWin_H = static_cast<USHORT>(y2 - y1 + 1);
  });
  CComVariant value = WindowValue(x1, y1, x2, y2);
  FireOnSettingChanged(M_KeskDSC_VIDEO_WINDOW, &value);
}

HRESULT CCoKeskD::SetVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) {
  return Catching(_T("SetVideoWindow"), kCapture, [&] {
    InternalSetVideoWindow(x1, y1, x2, y2);
    // The integration time held in the device info is sent again once the new window is in place.
    // If the window command throws, the time is not sent; if the time command throws, the window
    // has already been applied and announced.
    InternalSetIntegrationTime(GetDeviceInfo().GetChannelSettings().IntergrationTime);
  });
}

HRESULT CCoKeskD::GetVideoWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) {
  if (!x1 || !y1 || !x2 || !y2) return ArgumentNull(_T("GetVideoWindow"), kCapture);
  return SendCommand(_T("CmdGetVideoWindow"), _T("CmdGetVideoWindow"), kCapture,
                     [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdGetVideoWindow(x1, y1, x2, y2); });
}

// Unlike the video window, the sensor window is not written to the cache here; it goes to the
// device and to the listeners.
HRESULT CCoKeskD::SetSensorWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) {
  const HRESULT hr = KESKD_COMMAND(kCapture, SetSensorWindow, x1, y1, x2, y2);
  if (FAILED(hr)) return hr;
  CComVariant value = WindowValue(x1, y1, x2, y2);
  FireOnSettingChanged(M_KeskDSC_SENSOR_WINDOW, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetSensorWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) {
  if (!x1 || !y1 || !x2 || !y2) return ArgumentNull(_T("GetSensorWindow"), kCapture);
  return KESKD_COMMAND(kCapture, GetSensorWindow, x1, y1, x2, y2);
}

// Throws rather than returning a code, so SetRowDelay wraps it in Catching. The cache is updated
// between command and event, so the new delay is stored before any listener is told.
void CCoKeskD::InternalSetRowDelay(USHORT delay) {
  SendOrThrow(_T("SetRowDelay"), _T("CmdSetRowDelay"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetRowDelay(delay); });
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().RowDelay = delay; });
  CComVariant value = I4(delay);
  FireOnSettingChanged(M_KeskDSC_ROW_DELAY, &value);
}

HRESULT CCoKeskD::SetRowDelay(USHORT delay) {
  return Catching(_T("SetRowDelay"), kCapture, [&] { InternalSetRowDelay(delay); });
}

HRESULT CCoKeskD::GetRowDelay(USHORT* delay) {
  if (!delay) return ArgumentNull(_T("GetRowDelay"), kCapture);
  return KESKD_COMMAND(kCapture, GetRowDelay, delay);
}

void CCoKeskD::InternalSetFrameDelay(USHORT delay) {
  SendOrThrow(_T("SetFrameDelay"), _T("CmdSetFrameDelay"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetFrameDelay(delay); });
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().FrameDelay = delay; });
  CComVariant value = I4(delay);
  FireOnSettingChanged(M_KeskDSC_FRAME_DELAY, &value);
}

HRESULT CCoKeskD::SetFrameDelay(USHORT delay) {
  return Catching(_T("SetFrameDelay"), kCapture, [&] { InternalSetFrameDelay(delay); });
}

HRESULT CCoKeskD::GetFrameDelay(USHORT* delay) {
  if (!delay) return ArgumentNull(_T("GetFrameDelay"), kCapture);
  return KESKD_COMMAND(kCapture, GetFrameDelay, delay);
}

HRESULT CCoKeskD::SetIntegrationLines(USHORT lines) {
  static constexpr const TCHAR* kMethod = _T("SetIntegrationLines");
  const HRESULT hr = KESKD_COMMAND(kCapture, SetIntegrationLines, lines);
  if (FAILED(hr)) return hr;
  ULONG time = 0;
  // The cache stores a time, not a line count, so the time that results from the new lines is read
  // back from the device. Zero means success here, and only then is the cached time replaced.
  if (m_client->GetClientCtrl()->CmdGetIntegrationTime(&time) == 0) {
    UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().IntergrationTime = time; });
  } else {
    SetErrorInfoFromErrorTree(kMethod, _T("CmdGetIntegrationTime"), kCapture, E_FAIL);
  }
  // The module is needed for the exposure state and the reload signal; without one the method
  // stops here, after the command but before the event.
  const CurrentScannerModule module;
  if (!module) {
    return SetErrorInfoFromErrorTree(kMethod, _T("CCoMScannerModuleKeskD::GetInstance"), kCapture,
                                     E_FAIL);
  }
  module->SetExposureTimeState(lines, 7);
  CComVariant value = I4(lines);
  FireOnSettingChanged(M_KeskDSC_INTEGRATION_LINES, &value);
  module->SignalReloadHardwareSettings();
  return S_OK;
}

USHORT CCoKeskD::InternalGetIntegrationLines() {
  USHORT lines = 0;
  SendOrThrow(_T("InternalGetIntegrationLines"), _T("CmdGetIntegrationLines"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdGetIntegrationLines(&lines); });
  return lines;
}

HRESULT CCoKeskD::GetIntegrationLines(USHORT* lines) {
  return Catching(_T("GetIntegrationLines"), kCapture, [&] {
    // Thrown inside the lambda so that Catching handles it like a failed command. The check comes
    // first, so nothing is sent for a null pointer.
    if (!lines) throw MException(MError(_T("CCoKeskD"), _T("InternalGetIntegrationLines"),
                                        _T("ArgumentNull")));
    *lines = InternalGetIntegrationLines();
  });
}

void CCoKeskD::InternalSetIntegrationTime(ULONG microseconds) {
  SendOrThrow(_T("InternalSetIntegrationTime"), _T("CmdSetIntegrationTime"),
              [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSetIntegrationTime(microseconds); });
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetChannelSettings().IntergrationTime = microseconds;
  });
  CComVariant value = I4(microseconds);
  FireOnSettingChanged(M_KeskDSC_INTEGRATION_TIME, &value);
}

HRESULT CCoKeskD::SetIntegrationTime(ULONG microseconds) {
  return Catching(_T("SetIntegrationTime"), kCapture,
                  [&] { InternalSetIntegrationTime(microseconds); });
}

HRESULT CCoKeskD::GetIntegrationTime(ULONG* microseconds) {
  if (!microseconds) return ArgumentNull(_T("GetIntegrationTime"), kCapture);
  return KESKD_COMMAND(kCapture, GetIntegrationTime, microseconds);
}

void CCoKeskD::InternalEnableSubsampling(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr) {
  SendOrThrow(_T("InternalEnableSubsampling"), _T("CmdEnableSubsampling"),
              [&](IKeskDClientCtrl& ctrl) {
                return ctrl.CmdEnableSubsampling(mode, hSub, vSub, hAvr, vAvr);
              });
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    MDeviceInfoDigitalChannel& channel = cache.GetChannelSettings();
    channel.SubsamplMode = mode;
    channel.SubsamplHSub = hSub;
    channel.SubsamplVSub = vSub;
    channel.SubsamplHAvr = hAvr;
    channel.SubsamplVAvr = vAvr;
  });
  // The four factors share one 32-bit word, lowest byte first: hSub 1, vSub 2, hAvr 3 and vAvr 4
  // give 0x04030201. Widening before the shift matters for vAvr, since 128 or more shifted by 24
  // would not fit a signed int. The second word carries the mode plus 0x100, so mode 0 still
  // differs from the zero pair sent when subsampling is disabled.
  CComVariant value = Packed(hSub | std::uint32_t{vSub} << 8 | std::uint32_t{hAvr} << 16 |
                                 std::uint32_t{vAvr} << 24,
                             mode | 0x100u);
  FireOnSettingChanged(M_KeskDSC_ENABLE_SUBSAMPLING, &value);
}

HRESULT CCoKeskD::EnableSubsampling(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr) {
  return Catching(_T("EnableSubsampling"), kCapture,
                  [&] { InternalEnableSubsampling(mode, hSub, vSub, hAvr, vAvr); });
}

void CCoKeskD::InternalDisableSubsampling() {
  SendOrThrow(_T("InternalDisableSubsampling"), _T("CmdDisableSubsampling"),
              [](IKeskDClientCtrl& ctrl) { return ctrl.CmdDisableSubsampling(); });
  // Disabling reports through the same setting id as enabling; the clear 0x100 bit in the second
  // word is what tells the two apart.
  CComVariant value = Packed(0, 0);
  FireOnSettingChanged(M_KeskDSC_ENABLE_SUBSAMPLING, &value);
}

HRESULT CCoKeskD::DisableSubsampling() {
  return Catching(_T("DisableSubsampling"), kCapture, [&] { InternalDisableSubsampling(); });
}

HRESULT CCoKeskD::GetPixelRate(DOUBLE* hz) {
  if (!hz) return ArgumentNull(_T("GetPixelRate"), kCapture);
  return KESKD_COMMAND(kCapture, GetPixelRate, hz);
}

HRESULT CCoKeskD::GetFrameRate(DOUBLE* framesPerSecond) {
  if (!framesPerSecond) return ArgumentNull(_T("GetFrameRate"), kCapture);
  return KESKD_COMMAND(kCapture, GetFrameRate, framesPerSecond);
}

HRESULT CCoKeskD::CalculateFrameRate(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr,
                                     USHORT rowDelay, USHORT frameDelay, USHORT xLength,
                                     USHORT yLength, DOUBLE* hz) {
  if (!hz) return ArgumentNull(_T("CalculateFrameRate"), kCapture);
  // Packs the settings into one byte: mode in the two low bits, then one flag each for hAvr, vAvr,
  // hSub and vSub from bit 4 up. Only zero or non-zero counts for the factors, so hSub 2 and hSub
  // 4 give the same result. Mode 1 with hSub and vSub set and no averaging gives 0x01 | 0x40 |
  // 0x80 = 0xC1.
  const BYTE packed = static_cast<BYTE>((mode & 3) | (hAvr ? 0x10 : 0) | (vAvr ? 0x20 : 0) |
                                        (hSub ? 0x40 : 0) | (vSub ? 0x80 : 0));
  return KESKD_COMMAND(kCapture, CalculateFrameRate, packed, rowDelay, frameDelay, xLength,
                       yLength, hz);
}

HRESULT CCoKeskD::CalculateExposurePercentage(ULONG exposureMicroseconds, double* percentage) {
  if (!percentage) return ArgumentNull(_T("CalculateExposurePercentage"), kCapture);
  const CurrentScannerModule module;
  const LONG laserType = module ? module->GetActiveLaserScannerType() : -1;
  // For laser types 30 and 33 the range counts three times. With a range of 1000 and an exposure
  // of 1500 that gives 50 percent, while for other types, or with no module (type -1), the same
  // exposure gives 150, since the result is not clamped.
  const ULONG multiplier = laserType == 30 || laserType == 33 ? 3 : 1;
  const ULONG range = GetDeviceInfo().GetChannelSettings().ExposureRange_us;
  *percentage = exposureMicroseconds * 100.0 / (static_cast<double>(range) * multiplier);
  return S_OK;
}

HRESULT CCoKeskD::GetSubsampling(VARIANT_BOOL* enabled, BYTE* mode, BYTE* hSub, BYTE* vSub,
                                 BYTE* hAvr, BYTE* vAvr) {
  // Slot 0 is the enabled flag and slots 1 to 5 follow the order of outputs below, which is why
  // the loop reads values[i + 1]. Each output pointer may be null, in which case that value is
  // dropped.
  BYTE values[6] = {};
  const HRESULT hr = KESKD_COMMAND(kCapture, GetSubsampling, &values[0], &values[1], &values[2],
                                   &values[3], &values[4], &values[5]);
  if (FAILED(hr)) return hr;
  if (enabled) *enabled = ToVariantBool(values[0]);
  BYTE* outputs[5] = {mode, hSub, vSub, hAvr, vAvr};
  for (int i = 0; i < 5; ++i) {
    if (outputs[i]) *outputs[i] = values[i + 1];
  }
  return S_OK;
}

HRESULT CCoKeskD::GetCaptureTimeParameters(double* capturePeriod, double* captureOffset) {
  const int scannerType = m_sensorInfo.GetRecord().GetScannerType();
  // These defaults are returned for scanner types other than 1 and 4, for which the device is not
  // asked. Either output may be null.
  double period = 1.0, offset = 0.0;
  if (scannerType == 1 || scannerType == 4) {
    const HRESULT hr = KESKD_COMMAND(kCapture, GetCaptureTimeParameters, &period, &offset);
    if (FAILED(hr)) return hr;
  }
  if (capturePeriod) *capturePeriod = period;
  if (captureOffset) *captureOffset = offset;
  return S_OK;
}

// SetTable gets two callbacks, one that sends the table and one that copies it to the cache. Both
// receive an untyped pointer, so their casts to BYTE rely on the VT_UI1 type and the 1024 length
// given alongside them.
HRESULT CCoKeskD::SetIntensityLUT(VARIANT table) {
  const HRESULT hr = SetTable(
      _T("SetIntensityLUT"), kIntensity, table, VT_UI1, kIntensityLutSize,
      [](IKeskDClientCtrl& ctrl, const void* data) {
        return ctrl.CmdSetIntensityLUT(static_cast<const BYTE*>(data));
      },
      [](MDeviceInfoKeskD& cache, const void* data) {
        const BYTE* values = static_cast<const BYTE*>(data);
        MArray<BYTE>& lut = cache.GetChannelSettings().IntensityLUT;
        lut.SetSize(static_cast<int>(kIntensityLutSize));
        for (ULONG i = 0; i < kIntensityLutSize; ++i) lut[static_cast<int>(i)] = values[i];
      });
  if (FAILED(hr)) return hr;
  FireOnSettingChanged(M_KeskDSC_INTENSITY_LUT, &table);
  return S_OK;
}

HRESULT CCoKeskD::GetIntensityLUT(VARIANT* table) {
  return GetTable(_T("GetIntensityLUT"), kIntensity, table, VT_UI1, kIntensityLutSize,
                  [](IKeskDClientCtrl& ctrl, void* data) {
                    return ctrl.CmdGetIntensityLUT(static_cast<BYTE*>(data));
                  });
}

HRESULT CCoKeskD::SetIntensityLUTValue(USHORT index, BYTE value) {
  const HRESULT hr = KESKD_COMMAND(kIntensity, SetIntensityLUTValue, index, value);
  if (FAILED(hr)) return hr;
  // Two bounds guard the cached write: the table size, and the array's current length, which may
  // be less. For index 1024 or above the cache is left alone, but a command that succeeded still
  // fires the event.
  if (index < kIntensityLutSize) {
    UpdateCache([&](MDeviceInfoKeskD& cache) {
      MArray<BYTE>& lut = cache.GetChannelSettings().IntensityLUT;
      if (index < lut.GetSize()) lut[index] = value;
    });
  }
  // The event carries the entry's value first and its index second, the reverse of the method's
  // parameters.
  CComVariant event = PairValue(value, index);
  FireOnSettingChanged(M_KeskDSC_INTENSITY_LUT_VALUE, &event);
  return S_OK;
}

HRESULT CCoKeskD::GetIntensityLUTValue(USHORT index, BYTE* value) {
  BYTE read = 0;
  const HRESULT hr = KESKD_COMMAND(kIntensity, GetIntensityLUTValue, index, &read);
  // A null value pointer is accepted: the command still runs and its result is returned.
  if (SUCCEEDED(hr) && value) *value = read;
  return hr;
}

HRESULT CCoKeskD::SetIntensityOffset(BYTE offset) {
  const HRESULT hr = KESKD_COMMAND(kIntensity, SetIntensityOffset, offset);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().IntensityOffset = offset; });
  CComVariant value(offset);
  FireOnSettingChanged(M_KeskDSC_INTENSITY_OFFSET, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetIntensityOffset(BYTE* offset) {
  BYTE read = 0;
  const HRESULT hr = KESKD_COMMAND(kIntensity, GetIntensityOffset, &read);
  if (SUCCEEDED(hr) && offset) *offset = read;
  return hr;
}

void CCoKeskD::InternalSetIntensityGain(BYTE gain0, BYTE gain1, BYTE gain2, BYTE gain3,
                                        BYTE lowLight) {
  SendOrThrow(_T("SetIntensityGain"), _T("CmdSetIntensityGain"), [&](IKeskDClientCtrl& ctrl) {
    return ctrl.CmdSetIntensityGain(gain0, gain1, gain2, gain3, lowLight);
  });
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    MDeviceInfoDigitalChannel& channel = cache.GetChannelSettings();
    channel.IntensityGain0 = gain0;
    channel.IntensityGain1 = gain1;
    channel.IntensityGain2 = gain2;
    channel.IntensityGain3 = gain3;
  });
  // The four gains fill the first word with gain0 in the lowest byte, so gains 1, 2, 3 and 4 give
  // 0x04030201. lowLight travels alone in the second word.
  CComVariant value = Packed(gain0 | std::uint32_t{gain1} << 8 | std::uint32_t{gain2} << 16 |
                                 std::uint32_t{gain3} << 24,
                             lowLight);
  FireOnSettingChanged(M_KeskDSC_INTENSITY_GAIN, &value);
}

HRESULT CCoKeskD::SetIntensityGain(BYTE gain0, BYTE gain1, BYTE gain2, BYTE gain3,
                                   BYTE lowLight) {
  return Catching(_T("SetIntensityGain"), kIntensity,
                  [&] { InternalSetIntensityGain(gain0, gain1, gain2, gain3, lowLight); });
}

HRESULT CCoKeskD::GetIntensityGain(BYTE* gain0, BYTE* gain1, BYTE* gain2, BYTE* gain3,
                                   BYTE* lowLight) {
  BYTE values[5] = {};
  const HRESULT hr = KESKD_COMMAND(kIntensity, GetIntensityGain, &values[0], &values[1],
                                   &values[2], &values[3], &values[4]);
  if (FAILED(hr)) return hr;
  // The gains are read together, and the caller may pass null for those it does not want. lowLight
  // sits in slot 4 and is handled apart from the loop.
  BYTE* gains[4] = {gain0, gain1, gain2, gain3};
  for (int i = 0; i < 4; ++i) {
    if (gains[i]) *gains[i] = values[i];
  }
  if (lowLight) *lowLight = values[4];
  return S_OK;
}
