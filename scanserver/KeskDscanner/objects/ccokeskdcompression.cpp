// The hardware image compression, dynamic region of interest and advanced settings of the
// sensor device object.
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"

using namespace keskdvalues;

namespace {

constexpr const IID& kCompression = IID_DICoKeskDstsHWImageCompression;
constexpr const IID& kDynamicRoi = IID_DICoKeskDstsDynamicROI;
constexpr const IID& kAdvanced = IID_DICoKeskDstsAdvanced;
// The two class names go into the error entries built by the throwing helpers, while the interface
// IDs above go with the command and argument errors.
constexpr const TCHAR kCompressionClass[] = _T("CoKeskD_DICoKeskDstsHWImageCompression");
constexpr const TCHAR kDynamicRoiClass[] = _T("DICoKeskDstsDynamicROI");

}  // namespace

// Sends the command first and raises the change event last, so listeners do not hear of a value
// the controller refused. The other setters here that raise an event keep the same order.
HRESULT CCoKeskD::SetImageHWCompression(VARIANT_BOOL enabled) {
  const bool flag = IsTrue(enabled);
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompression, flag ? 1 : 0);
  if (FAILED(hr)) return hr;
  // Built from the bool and not from the 1 or 0 sent to the controller, so listeners receive a
  // VT_BOOL variant.
  CComVariant value(flag);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetImageHWCompression(VARIANT_BOOL* enabled) {
  if (!enabled) return ArgumentNull(_T("GetImageHWCompression"), kCompression);
  // The controller's answer lands in a local byte and is converted after success, so a failed
  // command leaves *enabled as the caller had it.
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kCompression, GetImageHWCompression, &flag);
  if (SUCCEEDED(hr)) *enabled = ToVariantBool(flag);
  return hr;
}

// After the controller accepts the method, the cached channel settings take it too, then the event
// goes out. A refused method returns early and changes neither.
HRESULT CCoKeskD::SetImageHWCompressionMethod(BYTE method) {
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompressionMethod, method);
  if (FAILED(hr)) return hr;
  // Keeps the device info in step with the controller. StartCapture without a settings document
  // applies the device info again, so a value missing from it would be overwritten at the next
  // such start.
  UpdateCache([&](MDeviceInfoKeskD& cache) { cache.GetChannelSettings().HWImgComprMethod = method; });
  CComVariant value(method);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION_METHOD, &value);
  return S_OK;
}

// The caller's pointer goes straight into the command, so the null check has to come first. The
// value is read from the controller, not from the cache.
HRESULT CCoKeskD::GetImageHWCompressionMethod(BYTE* method) {
  if (!method) return ArgumentNull(_T("GetImageHWCompressionMethod"), kCompression);
  return KESKD_COMMAND(kCompression, GetImageHWCompressionMethod, method);
}

// Has the same sequence as the method setter: command, cache, event. ApplyDeviceSettings calls it
// for kSensorKesk alone, as it does with the dynamic threshold and the two centroid limits.
HRESULT CCoKeskD::SetImageHWCompressionFixedThreshold(BYTE threshold) {
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompressionFixedThreshold, threshold);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetChannelSettings().HWImgComprFixedThreshold = threshold;
  });
  CComVariant value(threshold);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION_FIXED_THRESHOLD, &value);
  return S_OK;
}

// Throws instead of returning an HRESULT, so it can be used inside a larger step such as Connect,
// which ignores the returned threshold.
BYTE CCoKeskD::InternalGetImageHWCompressionFixedThreshold() {
  BYTE threshold = 0;
  if (m_client->GetClientCtrl()->CmdGetImageHWCompressionFixedThreshold(&threshold) != 0) {
    throw LinkErrorChain(_T("InternalGetImageHWCompressionFixedThreshold"),
                         _T("CmdGetImageHWCompressionFixedThreshold"), kCompressionClass);
  }
  // The image black level goes to 0 after a successful read, whatever threshold came back. A
  // failed read throws above and leaves the level alone.
  m_imageBlackLevel.store(0);
  return threshold;
}

// Wraps the throwing helper for COM callers: the exception gets one more entry for this method and
// becomes error information with E_FAIL. The null check throws inside the same try, so both
// failures leave by the same road.
HRESULT CCoKeskD::GetImageHWCompressionFixedThreshold(BYTE* threshold) {
  try {
    if (!threshold) {
      throw MException(MError(kCompressionClass, _T("InternalGetImageHWCompressionFixedThreshold"),
                              _T("ThresholdIsNull")));
    }
    *threshold = InternalGetImageHWCompressionFixedThreshold();
    // Reached once the helper has returned normally; if it throws, *threshold has not been
    // written.
    return S_OK;
  } catch (MException& chain) {
    chain.Add(MError(kCompressionClass, _T("GetImageHWCompressionFixedThreshold"), _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, chain, IID_DICoKeskDControl, E_FAIL);
  }
}

HRESULT CCoKeskD::SetImageHWCompressionDynamicThreshold(BYTE threshold) {
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompressionDynamicThreshold, threshold);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetChannelSettings().HWImgComprDynamicThreshold = threshold;
  });
  CComVariant value(threshold);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION_DYNAMIC_THRESHOLD, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetImageHWCompressionDynamicThreshold(BYTE* threshold) {
  if (!threshold) return ArgumentNull(_T("GetImageHWCompressionDynamicThreshold"), kCompression);
  return KESKD_COMMAND(kCompression, GetImageHWCompressionDynamicThreshold, threshold);
}

HRESULT CCoKeskD::SetImageHWCompressionMaxCentroidWidth(USHORT width) {
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompressionMaxCentroidWidth, width);
  if (FAILED(hr)) return hr;
  // The cache field speaks of segments where the command speaks of centroids; both hold the same
  // number here. The line count setter below is paired with its field in the same way.
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetChannelSettings().HWImgComprMaxSegmentWidth = width;
  });
  // The 16-bit values of these setters pass through I4 before they reach listeners, while the BYTE
  // values go into the variant directly. A listener should expect different variant types.
  CComVariant value = I4(width);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION_MAX_CENTROID_WIDTH, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetImageHWCompressionMaxCentroidWidth(USHORT* width) {
  if (!width) return ArgumentNull(_T("GetImageHWCompressionMaxCentroidWidth"), kCompression);
  return KESKD_COMMAND(kCompression, GetImageHWCompressionMaxCentroidWidth, width);
}

HRESULT CCoKeskD::SetImageHWCompressionMaxCentroidCntPerLine(BYTE count) {
  const HRESULT hr = KESKD_COMMAND(kCompression, SetImageHWCompressionMaxCentroidCntPerLine, count);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetChannelSettings().HWImgComprMaxSegmentsPerLine = count;
  });
  CComVariant value(count);
  FireOnSettingChanged(M_KeskDSC_IMAGE_HW_COMPRESSION_MAX_CENTROID_CNT_PER_LINE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetImageHWCompressionMaxCentroidCntPerLine(BYTE* count) {
  if (!count) return ArgumentNull(_T("GetImageHWCompressionMaxCentroidCntPerLine"), kCompression);
  return KESKD_COMMAND(kCompression, GetImageHWCompressionMaxCentroidCntPerLine, count);
}

// Sends both numbers in one command, so they cannot be changed separately. Neither the cache nor a
// change event is involved, and the error entry names the command, which is called differently
// from this method.
HRESULT CCoKeskD::SetImageCompressionParameters(ULONG headTail, ULONG threshold) {
  return SendCommand(_T("SetImageCompressionParameters"),
                     _T("CmdSetImageCompressionDynamicThreshold"), kCompression,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl.CmdSetImageCompressionDynamicThreshold(headTail, threshold);
                     });
}

HRESULT CCoKeskD::GetImageCompressionParameters(ULONG* headTail, ULONG* threshold) {
  // Both pointers are needed because a single command fills both; one null pointer rejects the
  // call before anything is sent.
  if (!headTail || !threshold) {
    return ArgumentNull(_T("GetImageCompressionParameters"), kCompression);
  }
  return SendCommand(_T("GetImageCompressionParameters"),
                     _T("CmdGetImageCompressionDynamicThreshold"), kCompression,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl.CmdGetImageCompressionDynamicThreshold(headTail, threshold);
                     });
}

// Throws on failure so that ApplyDeviceSettings can call it in its sequence without checking a
// result. The event is raised here and not in SetDynamicROI, so both callers produce it.
void CCoKeskD::InternalSetDynamicROI(bool enabled) {
  if (m_client->GetClientCtrl()->CmdSetDynamicROI(enabled ? 1 : 0) != 0) {
    throw LinkErrorChain(_T("InternalSetDynamicROI"), _T("CmdSetDynamicROI"), kDynamicRoiClass);
  }
  CComVariant value(enabled);
  FireOnSettingChanged(M_KeskDSC_DYNAMIC_ROI, &value);
}

HRESULT CCoKeskD::SetDynamicROI(VARIANT_BOOL enabled) {
  try {
    InternalSetDynamicROI(IsTrue(enabled));
    return S_OK;
  } catch (MException& chain) {
    // Adds this method's entry on top of the helper's, so the reported chain shows the failed
    // command and the public call it came through.
    chain.Add(MError(kDynamicRoiClass, _T("SetDynamicROI"), _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, chain, kDynamicRoi, E_FAIL);
  }
}

// A null pointer is accepted here: the command still runs and its result is returned, but the
// value is dropped. The compression getters above reject null instead.
HRESULT CCoKeskD::GetDynamicROI(VARIANT_BOOL* enabled) {
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kDynamicRoi, GetDynamicROI, &flag);
  if (SUCCEEDED(hr) && enabled) *enabled = ToVariantBool(flag);
  return hr;
}

HRESULT CCoKeskD::SetDynamicROISkippedFrames(USHORT frames) {
  const HRESULT hr = KESKD_COMMAND(kDynamicRoi, SetDynamicROISkippedFrames, frames);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(frames);
  FireOnSettingChanged(M_KeskDSC_DYNAMIC_ROI_SKIPPED_FRAMES, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetDynamicROISkippedFrames(USHORT* frames) {
  // Reading into a local is what lets the caller pass null, and it also keeps *frames unchanged
  // when the command fails.
  USHORT read = 0;
  const HRESULT hr = KESKD_COMMAND(kDynamicRoi, GetDynamicROISkippedFrames, &read);
  if (SUCCEEDED(hr) && frames) *frames = read;
  return hr;
}

// The index goes to the controller without a range check here, so a bad one is left for the
// command to answer.
HRESULT CCoKeskD::GetLaserADC(BYTE adcIndex, USHORT* level) {
  if (!level) return ArgumentNull(_T("GetLaserADC"), kAdvanced);
  return KESKD_COMMAND(kAdvanced, GetLaserADC, adcIndex, level);
}

HRESULT CCoKeskD::SetLaserADCAveraging(USHORT count) {
  const HRESULT hr = KESKD_COMMAND(kAdvanced, SetLaserADCAveraging, count);
  if (FAILED(hr)) return hr;
  CComVariant value = I4(count);
  FireOnSettingChanged(M_KeskDSC_LASER_ADC_AVERAGING, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetLaserADCAveraging(USHORT* count) {
  if (!count) return ArgumentNull(_T("GetLaserADCAveraging"), kAdvanced);
  return KESKD_COMMAND(kAdvanced, GetLaserADCAveraging, count);
}

// Like GetDynamicROI, it tolerates a null output and still reports whether the command worked.
HRESULT CCoKeskD::GetGPIO(BYTE index, VARIANT_BOOL* value) {
  BYTE flag = 0;
  const HRESULT hr = KESKD_COMMAND(kAdvanced, GetGPIO, index, &flag);
  if (SUCCEEDED(hr) && value) *value = ToVariantBool(flag);
  return hr;
}

// Trigger tick counts depend on this value: ApplyDeviceSettings sends the prescaler before the
// repeat pulse delay and width that it converts with the same number.
HRESULT CCoKeskD::SetFPGACounterPrescaller(USHORT prescaler) {
  const HRESULT hr = KESKD_COMMAND(kAdvanced, SetFPGACounterPrescaller, prescaler);
  if (FAILED(hr)) return hr;
  UpdateCache([&](MDeviceInfoKeskD& cache) {
    cache.GetScannerSettings().FPGA_CounterPrescaller = prescaler;
  });
  CComVariant value = I4(prescaler);
  FireOnSettingChanged(M_KeskDSC_FPGA_COUNTER_PRESCALLER, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetFPGACounterPrescaller(USHORT* prescaler) {
  USHORT read = 0;
  const HRESULT hr = KESKD_COMMAND(kAdvanced, GetFPGACounterPrescaller, &read);
  if (SUCCEEDED(hr) && prescaler) *prescaler = read;
  return hr;
}

// The target is passed on unchecked, and the command writes directly into the caller's double,
// hence the null check before it.
HRESULT CCoKeskD::GetVoltage(USHORT target, double* voltage) {
  if (!voltage) return ArgumentNull(_T("GetVoltage"), kAdvanced);
  return KESKD_COMMAND(kAdvanced, GetVoltage, target, voltage);
}
