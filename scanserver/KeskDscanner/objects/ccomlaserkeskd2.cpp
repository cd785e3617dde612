#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"

#include <limits>

#include "framework/core/mlogger.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"

const platform::ClassRegistration kLaserKeskD2Registration = {
    &CLSID_CoMLaserKeskD2,
    u"Quorin.KeskDscanner.LaserKeskD2.3",
    u"Quorin.KeskDscanner.LaserKeskD2",
    u"CoMLaserKeskD2 Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

// -amount, the highest amount for the lowest.
LONG Negated(LONG amount) {
  return amount == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max() : -amount;
}

FLOW_CLASS(CCoMLaserKeskD2);

constexpr const TCHAR* kClass = kFlowClass_CCoMLaserKeskD2;
constexpr ULONG kAllChannelsSequence = 6;

bool IsWriteMask(LONG mask) { return mask >= 1 && mask <= 7; }
bool IsSingleChannelMask(LONG mask) { return mask == 1 || mask == 2 || mask == 4; }

void CheckMask(const MLaserOperation& op, bool valid, LONG mask) {
  if (!valid) op.Fail(_T("InvalidChannelMask"), _T("channelMask"), mask);
}

// The index of the lowest channel of a mask of 1 to 7.
USHORT LowestChannel(LONG mask) {
  return static_cast<USHORT>((mask & 1) != 0 ? 0 : (mask & 2) != 0 ? 1 : 2);
}

void SelectWriteChannels(const MLaserOperation& op, DICoKeskDstsBrioD* channels, LONG mask,
                         const TCHAR* error) {
  CheckDevice(op, channels->SetWriteChannelsMask(static_cast<ULONG>(mask)), channels, error);
}

}  // namespace

template <class F>
HRESULT CCoMLaserKeskD2::AtBoundary(const TCHAR* method, const IID& iid, F body, HRESULT failure) {
  return AtComBoundary(CLSID_CoMLaserKeskD2, kClass, method, iid, body, failure);
}

// "NotInitialised" is E_FAIL; every other failure of a DLPC method is E_NOTIMPL.
template <class F>
HRESULT CCoMLaserKeskD2::AtDLPCBoundary(const TCHAR* method, F body) {
  if (!m_device.IsAttached()) {
    return AtBoundary(method, IID_DILaser3,
                      [&] { MLaserOperation(kClass, method, this).Fail(_T("NotInitialised")); });
  }
  return AtBoundary(method, IID_DILaser3, body, E_NOTIMPL);
}

// ---- DILaser ----

HRESULT CCoMLaserKeskD2::put_Intensity(LONG intensity) {
  return AtBoundary(_T("put_Intensity"), IID_DILaser, [&] {
    LogFlowEvent(TimingPoint, intensity, 0, kClass, _T("put_Intensity"), this);
    PutIntensity(intensity);
  });
}

HRESULT CCoMLaserKeskD2::get_Intensity(LONG* intensity) {
  return AtBoundary(_T("get_Intensity"), IID_DILaser, [&] {
    if (intensity == nullptr) MLaserOperation(kClass, _T("get_Intensity"), this).Fail(_T("ArgumentNull"));
    try {
      *intensity = m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    } catch (const MException& e) {
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("CCoMLaserKeskD2::get_Intensity"),
                      NewestErrorName(e));
      *intensity = -1;
    }
  });
}

HRESULT CCoMLaserKeskD2::put_HighLimit(LONG) {
  return AtBoundary(_T("put_HighLimit"), IID_DILaser, [&] {
    MLaserOperation(kClass, _T("put_HighLimit"), this).Fail(_T("NotImplemented"));
  });
}

HRESULT CCoMLaserKeskD2::get_HighLimit(LONG* limit) {
  return AtBoundary(_T("get_HighLimit"), IID_DILaser, [&] {
    if (limit == nullptr) MLaserOperation(kClass, _T("get_HighLimit"), this).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kHighLimit;
  });
}

HRESULT CCoMLaserKeskD2::put_LowLimit(LONG) {
  return AtBoundary(_T("put_LowLimit"), IID_DILaser, [&] {
    MLaserOperation(kClass, _T("put_LowLimit"), this).Fail(_T("NotImplemented"));
  });
}

HRESULT CCoMLaserKeskD2::get_LowLimit(LONG* limit) {
  return AtBoundary(_T("get_LowLimit"), IID_DILaser, [&] {
    if (limit == nullptr) MLaserOperation(kClass, _T("get_LowLimit"), this).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kLowLimit;
  });
}

HRESULT CCoMLaserKeskD2::IncreaseIntensity(LONG amount) {
  return AtBoundary(_T("IncreaseIntensity"), IID_DILaser, [&] {
    const LONG current =
        m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    PutIntensity(MLaserDevice::Clamped(current, amount));
  });
}

HRESULT CCoMLaserKeskD2::DecreaseIntensity(LONG amount) {
  return IncreaseIntensity(Negated(amount));
}

void CCoMLaserKeskD2::PutIntensity(LONG intensity) {
  m_device.PutIntensity(MLaserOperation(kClass, _T("ExecutePutIntensity"), this), intensity);
  FireLong(1, intensity, false);
}

// ---- DILaser2 ----

HRESULT CCoMLaserKeskD2::SetIntensityChannel(LONG channelMask, LONG intensity) {
  return AtBoundary(_T("SetIntensityChannel"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("SetIntensityChannel"), this);
    LogFlowEvent(TimingPoint, channelMask, intensity, kClass, _T("SetIntensityChannel"), this);
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    // The laser power register holds 16 bits: a larger step would be written cut.
    if (intensity < MLaserDevice::kLowLimit || intensity > MLaserDevice::kHighLimit) {
      op.Fail(_T("ArgumentOutOfRange"));
    }
    IScannerModuleKeskD& module = MLaserDevice::Module(op);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    SelectWriteChannels(op, channels, channelMask, _T("SetWriteChannelsMask"));
    CComPtr<DICoKeskDstsLaserPower> laser = m_device.Held(op);
    CheckDevice(op, laser->SetLaserPower(static_cast<USHORT>(intensity << 6)), laser,
                _T("SetLaserPower"));
    SelectWriteChannels(op, channels, MLaserDevice::kAllChannels, _T("SetWriteChannelsMaskAll"));
    module.SetLaserIntensityState(intensity, channelMask);
  });
}

HRESULT CCoMLaserKeskD2::GetIntensityChannel(LONG channelMask, LONG* intensity) {
  return AtBoundary(_T("GetIntensityChannel"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("GetIntensityChannel"), this);
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    if (intensity == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CheckDevice(op, channels->SetReadChannelIndex(static_cast<USHORT>(channelMask >> 1)),
                channels, _T("SetReadChannelIndex"));
    try {
      *intensity = m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    } catch (const MException& e) {
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__,
                      _T("CCoMLaserKeskD2::GetIntensityChannel"), NewestErrorName(e));
      *intensity = -1;
    }
  });
}

HRESULT CCoMLaserKeskD2::IncreaseIntensityChannel(LONG channelMask, LONG amount) {
  return AtBoundary(_T("IncreaseIntensityChannel"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("IncreaseIntensityChannel"), this);
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    IScannerModuleKeskD& module = MLaserDevice::Module(op);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    SelectWriteChannels(op, channels, channelMask, _T("SetWriteChannelsMask"));
    // The amount adds to the intensity of a channel of the mask, not to whichever channel the
    // sensor last had selected for reading.
    CheckDevice(op, channels->SetReadChannelIndex(LowestChannel(channelMask)), channels,
                _T("SetReadChannelIndex"));
    const LONG current =
        m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    const LONG intensity = MLaserDevice::Clamped(current, amount);
    PutIntensity(intensity);
    SelectWriteChannels(op, channels, MLaserDevice::kAllChannels, _T("SetWriteChannelsMaskAll"));
    module.SetLaserIntensityState(intensity, channelMask);
  });
}

HRESULT CCoMLaserKeskD2::DecreaseIntensityChannel(LONG channelMask, LONG amount) {
  return IncreaseIntensityChannel(channelMask, Negated(amount));
}

HRESULT CCoMLaserKeskD2::EnableAllChannelMode() {
  return AtBoundary(_T("EnableAllChannelMode"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("EnableAllChannelMode"), this);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CheckDevice(op, channels->SetCaptureChannelSequence(kAllChannelsSequence), channels,
                _T("SetCaptureChannelSequence"));
    MLaserDevice::Module(op).SetChannelModeState(MLaserDevice::kAllChannels);
    FireLong(2, MLaserDevice::kAllChannels, true);
  });
}

HRESULT CCoMLaserKeskD2::EnableSingleChannelMode(LONG channelMask) {
  return AtBoundary(_T("EnableSingleChannelMode"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("EnableSingleChannelMode"), this);
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CheckDevice(op, channels->SetCaptureChannelSequence(static_cast<ULONG>(channelMask >> 1)),
                channels, _T("SetCaptureChannelSequence"));
    MLaserDevice::Module(op).SetChannelModeState(channelMask);
    FireLong(2, channelMask, true);
  });
}

HRESULT CCoMLaserKeskD2::GetChannelMode(LONG* channelMask) {
  return AtBoundary(_T("GetChannelMode"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("GetChannelMode"), this);
    if (channelMask == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    ULONG sequence = 0;
    CheckDevice(op, channels->GetCaptureChannelSequence(&sequence), channels,
                _T("GetCaptureChannelSequence"));
    if (sequence <= 2) {
      *channelMask = 1 << sequence;
    } else if (sequence == kAllChannelsSequence) {
      *channelMask = MLaserDevice::kAllChannels;
    } else {
      op.Fail(_T("UnknownChannelMode"), _T("channelMode"), static_cast<LONG>(sequence));
    }
  });
}

HRESULT CCoMLaserKeskD2::GetExposureTime(LONG channelMask, LONG* exposure) {
  return AtBoundary(_T("GetExposureTime"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("GetExposureTime"), this);
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    if (exposure == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    MLaserOperation read(kClass, _T("ExecuteGetExposureTime"), this);
    CheckDevice(read, channels->SetReadChannelIndex(static_cast<USHORT>(channelMask >> 1)),
                channels, _T("SetReadChannelIndex"));
    USHORT lines = 0;
    CheckDevice(read, capture->GetIntegrationLines(&lines), capture, _T("GetIntegrationLines"));
    *exposure = lines;
  });
}

HRESULT CCoMLaserKeskD2::SetExposureTime(LONG channelMask, LONG exposure) {
  return AtBoundary(_T("SetExposureTime"), IID_DILaser2, [&] {
    MLaserOperation op(kClass, _T("SetExposureTime"), this);
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    IScannerModuleKeskD& module = MLaserDevice::Module(op);
    // The sensor's integration lines are 16-bit: a wider value would be written cut.
    if (exposure < 0 || exposure > 0xFFFF) op.Fail(_T("ArgumentOutOfRange"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    SelectWriteChannels(op, channels, channelMask, _T("SetWriteChannelsMask"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    CheckDevice(op, capture->SetIntegrationLines(static_cast<USHORT>(exposure)), capture,
                _T("SetIntegrationLines"));
    SelectWriteChannels(op, channels, MLaserDevice::kAllChannels, _T("SetWriteChannelsMaskAll"));
    module.SetExposureTimeState(static_cast<USHORT>(exposure), channelMask);
  });
}

// ---- DICoMLaserKeskD ----

HRESULT CCoMLaserKeskD2::put_KeskDServer(IUnknown* sensor) {
  return AtBoundary(_T("put_KeskDServer"), IID_DICoMLaserKeskD, [&] {
    m_device.Attach(MLaserOperation(kClass, _T("put_KeskDServer"), this), sensor);
  });
}

HRESULT CCoMLaserKeskD2::get_KeskDServer(IUnknown** sensor) {
  return AtBoundary(_T("get_KeskDServer"), IID_DICoMLaserKeskD, [&] {
    m_device.GetSensor(MLaserOperation(kClass, _T("get_KeskDServer"), this), sensor);
  });
}

// ---- DILaser3 ----

void CCoMLaserKeskD2::SwitchDLPC(const MLaserOperation& op, bool enable) {
  CComPtr<DICoKeskDstsDLPControl> dlpc = m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op, dlpc->SetDLPCEnabled(enable ? VARIANT_TRUE : VARIANT_FALSE), dlpc,
              _T("SetDLPCEnabled"));
  FireFlag(enable, true);
}

HRESULT CCoMLaserKeskD2::EnableDLPC() {
  return AtDLPCBoundary(_T("EnableDLPC"), [&] {
    SwitchDLPC(MLaserOperation(kClass, _T("EnableDLPC"), this), true);
  });
}

HRESULT CCoMLaserKeskD2::DisableDLPC() {
  return AtDLPCBoundary(_T("DisableDLPC"), [&] {
    SwitchDLPC(MLaserOperation(kClass, _T("DisableDLPC"), this), false);
  });
}

HRESULT CCoMLaserKeskD2::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                                 BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt,
                                 BYTE spikeTolInterval, VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                 VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) {
  return AtDLPCBoundary(_T("SetDLPC"), [&] {
    MLaserOperation op(kClass, _T("SetDLPC"), this);
    CComPtr<DICoKeskDstsDLPControl> dlpc =
        m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
    CheckDevice(op,
                dlpc->SetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                              spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp),
                dlpc, _T("SetDLPC"));
  });
}

HRESULT CCoMLaserKeskD2::GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
                                 BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt,
                                 BYTE* spikeTolInterval, VARIANT_BOOL* visel,
                                 VARIANT_BOOL* greedy, VARIANT_BOOL* freeze, BYTE* peakWidth,
                                 USHORT* maxLp) {
  return AtDLPCBoundary(_T("GetDLPC"), [&] {
    MLaserOperation op(kClass, _T("GetDLPC"), this);
    CComPtr<DICoKeskDstsDLPControl> dlpc =
        m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
    CheckDevice(op,
                dlpc->GetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                              spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp),
                dlpc, _T("GetDLPC"));
  });
}

HRESULT CCoMLaserKeskD2::IsDLPCEnabled(VARIANT_BOOL* enabled) {
  return AtDLPCBoundary(_T("IsDLPCEnabled"), [&] {
    MLaserOperation op(kClass, _T("IsDLPCEnabled"), this);
    CComPtr<DICoKeskDstsDLPControl> dlpc =
        m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
    CheckDevice(op, dlpc->GetDLPCEnabled(enabled), dlpc, _T("GetDLPCEnabled"));
  });
}

// ---- Activation and events ----

void CCoMLaserKeskD2::SetActivated(bool activated) {
  if (m_activated.exchange(activated) == activated) return;
  if (!activated) FireFlag(false, false);
}

void CCoMLaserKeskD2::FireLong(DISPID dispid, LONG value, bool channelMode) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = value;
  if (channelMode) {
    IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaser2Events>::FireDispatch(dispid, {arg});
  } else {
    IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaserEvents>::FireDispatch(dispid, {arg});
  }
}

// Flags travel as 16-bit integers holding -1 or 0.
void CCoMLaserKeskD2::FireFlag(bool value, bool dlpc) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I2;
  arg.iVal = value ? -1 : 0;
  if (dlpc) {
    IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaser3Events>::FireDispatch(1, {arg});
  } else {
    IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaserControlEvents>::FireDispatch(1, {arg});
  }
}
