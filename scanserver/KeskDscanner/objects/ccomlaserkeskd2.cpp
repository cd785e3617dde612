/*
 * Implements the channel-selective laser: intensity, exposure and capture mode by channel mask,
 * and the DLPC methods. A channel method checks its mask, queries the sensor object in m_device
 * for the channel interface, and then selects the channels before it reads or writes. The sensor's
 * channel selection is shared state, so the selecting and the access it governs run under one
 * MCommandSequence, and writes also go through WithWriteChannels, which puts the selection back.
 * Setters record the result in the scanner module after the sensor has accepted it.
 */
#include "platform/oleaut/variantargs.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd2.h"

// Stands outside the unnamed namespace and after the header that declares it extern. A const at
// namespace scope has internal linkage without such a declaration, and other files could not link
// to it.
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

FLOW_CLASS(CCoMLaserKeskD2);

constexpr const TCHAR* kClass = kFlowClass_CCoMLaserKeskD2;
// Capture sequences 0 to 2 stand for a single channel and this one for all three; GetChannelMode
// turns them back into masks.
constexpr ULONG kAllChannelsSequence = 6;

// Any non-empty set of the three channels passes, such as 5 for channels 0 and 2; 0 and anything
// with a higher bit set do not.
bool IsWriteMask(LONG mask) { return mask >= 1 && mask <= 7; }
// Exactly one bit may be set, because callers turn the mask into a channel index with a shift by
// one: 1, 2 and 4 give 0, 1 and 2, but 3 would give 1 and silently drop channel 0.
bool IsSingleChannelMask(LONG mask) { return mask == 1 || mask == 2 || mask == 4; }

// Fail leaves by raising, so code after this call can rely on a valid mask.
void CheckMask(const MLaserOperation& op, bool valid, LONG mask) {
  if (!valid) op.Fail(_T("InvalidChannelMask"), _T("channelMask"), mask);
}

// The index of the lowest channel of a mask of 1 to 7.
USHORT LowestChannel(LONG mask) {
  // Mask 6 gives 1 and mask 4 gives 2. The last case is not tested, so 0 would also give 2; the
  // mask has to be checked first.
  return static_cast<USHORT>((mask & 1) != 0 ? 0 : (mask & 2) != 0 ? 1 : 2);
}

// Runs writes with the write channels of mask selected, then selects all channels again, on
// every path: a mask left set would send the next single-channel write to the wrong channels.
// When a step fails its error stands and the restore's result is not looked at.
template <class F>
void WithWriteChannels(const MLaserOperation& op, DICoKeskDstsBrioD* channels, LONG mask,
                       F writes) {
  try {
    // Selecting is inside the try as well, so a selection that reports failure is also followed by
    // the restore.
    CheckDevice(op, channels->SetWriteChannelsMask(static_cast<ULONG>(mask)), channels,
                _T("SetWriteChannelsMask"));
    writes();
  } catch (...) {
    channels->SetWriteChannelsMask(MLaserDevice::kAllChannels);
    // Rethrows the original exception, so the boundary reports the step that failed.
    throw;
  }
  // On the success path the restore is checked. If it fails the method fails although its writes
  // were accepted, and the caller's steps after this function, such as recording the state, are
  // skipped.
  CheckDevice(op, channels->SetWriteChannelsMask(MLaserDevice::kAllChannels), channels,
              _T("SetWriteChannelsMaskAll"));
}

}  // namespace

const TCHAR* const CCoMLaserKeskD2::kClassName = kClass;

// "NotInitialised" is E_FAIL; every other failure of a DLPC method is E_NOTIMPL.
template <class F>
HRESULT CCoMLaserKeskD2::AtDLPCBoundary(const TCHAR* method, F body) {
  // AtBoundary gives one failure code to whatever its body raises, so the unattached case needs a
  // call of its own that keeps the default E_FAIL.
  if (!m_device.IsAttached()) {
    return AtBoundary(method, IID_DILaser3,
                      [&] { Operation(method).Fail(_T("NotInitialised")); });
  }
  return AtBoundary(method, IID_DILaser3, body, E_NOTIMPL);
}

// ---- DILaser2 ----

HRESULT CCoMLaserKeskD2::SetIntensityChannel(LONG channelMask, LONG intensity) {
  return AtBoundary(_T("SetIntensityChannel"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("SetIntensityChannel"));
    // Logged ahead of the checks, so refused calls show up in the log too.
    LogFlowEvent(TimingPoint, channelMask, intensity, kClass, _T("SetIntensityChannel"), this);
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    // The laser power register holds 16 bits: a larger step would be written cut.
    if (intensity < MLaserDevice::kLowLimit || intensity > MLaserDevice::kHighLimit) {
      op.Fail(_T("ArgumentOutOfRange"));
    }
    // The module and the channel interface are obtained before the sequence starts, so a failure
    // here leaves the sensor's channel selection alone.
    const CurrentScannerModule module = MLaserDevice::Module(op);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    const MCommandSequence sequence(m_device, op);
    WithWriteChannels(op, channels, channelMask, [&] {
      CComPtr<DICoKeskDstsLaserPower> laser = m_device.Held(op);
      // The register counts in steps of 64: intensity 1 is sent as 64 and 63 as 4032.
      CheckDevice(op, laser->SetLaserPower(static_cast<USHORT>(intensity << 6)), laser,
                  _T("SetLaserPower"));
    });
    module->SetLaserIntensityState(intensity, channelMask);
  });
}

HRESULT CCoMLaserKeskD2::GetIntensityChannel(LONG channelMask, LONG* intensity) {
  return AtBoundary(_T("GetIntensityChannel"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("GetIntensityChannel"));
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    if (intensity == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    const MCommandSequence sequence(m_device, op);
    // Mask 4 becomes index 2. The index is not put back afterwards, which is why each channel read
    // in this class selects its own channel first.
    CheckDevice(op, channels->SetReadChannelIndex(static_cast<USHORT>(channelMask >> 1)),
                channels, _T("SetReadChannelIndex"));
    ReadIntensity(intensity);
  });
}

// With mask 6, channel 1 at 60, channel 2 at 10 and an amount of 5, channel 1 is read, 65 is
// clamped to 63, and both channels are set to 63. Differences between the masked channels are
// therefore lost.
HRESULT CCoMLaserKeskD2::IncreaseIntensityChannel(LONG channelMask, LONG amount) {
  return AtBoundary(_T("IncreaseIntensityChannel"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("IncreaseIntensityChannel"));
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    const CurrentScannerModule module = MLaserDevice::Module(op);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    // Declared outside the block because the event and the state record need it after the sequence
    // has ended.
    LONG intensity = 0;
    {
      const MCommandSequence sequence(m_device, op);
      WithWriteChannels(op, channels, channelMask, [&] {
        // The amount adds to the intensity of a channel of the mask, not to whichever channel
        // the sensor last had selected for reading.
        CheckDevice(op, channels->SetReadChannelIndex(LowestChannel(channelMask)), channels,
                    _T("SetReadChannelIndex"));
        const LONG current = m_device.GetIntensity(Operation(_T("ExecuteGetIntensity")));
        intensity = MLaserDevice::Clamped(current, amount);
        // Calls the device directly, since the base's PutIntensity would fire the event while the
        // sequence is still held.
        m_device.PutIntensity(Operation(_T("ExecutePutIntensity")), intensity);
      });
    }
    // Sinks hear of the change once the sequence no longer holds the sensor.
    FireIntensity(intensity);
    module->SetLaserIntensityState(intensity, channelMask);
  });
}

// A decrease of 5 runs as an increase of -5, so its errors name IncreaseIntensityChannel. Negated
// covers the lowest LONG, whose plain negation would overflow.
HRESULT CCoMLaserKeskD2::DecreaseIntensityChannel(LONG channelMask, LONG amount) {
  return IncreaseIntensityChannel(channelMask, Negated(amount));
}

HRESULT CCoMLaserKeskD2::EnableAllChannelMode() {
  return AtBoundary(_T("EnableAllChannelMode"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("EnableAllChannelMode"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CheckDevice(op, channels->SetCaptureChannelSequence(kAllChannelsSequence), channels,
                _T("SetCaptureChannelSequence"));
    MLaserDevice::Module(op)->SetChannelModeState(MLaserDevice::kAllChannels);
    // Fired last, so that sinks hear of the mode only when the sensor and the scanner state both
    // have it.
    FireChannelMode(MLaserDevice::kAllChannels);
  });
}

HRESULT CCoMLaserKeskD2::EnableSingleChannelMode(LONG channelMask) {
  return AtBoundary(_T("EnableSingleChannelMode"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("EnableSingleChannelMode"));
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    // The single-channel sequence equals the channel index, so mask 2 selects sequence 1.
    CheckDevice(op, channels->SetCaptureChannelSequence(static_cast<ULONG>(channelMask >> 1)),
                channels, _T("SetCaptureChannelSequence"));
    MLaserDevice::Module(op)->SetChannelModeState(channelMask);
    FireChannelMode(channelMask);
  });
}

HRESULT CCoMLaserKeskD2::GetChannelMode(LONG* channelMask) {
  return AtBoundary(_T("GetChannelMode"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("GetChannelMode"));
    if (channelMask == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    ULONG sequence = 0;
    CheckDevice(op, channels->GetCaptureChannelSequence(&sequence), channels,
                _T("GetCaptureChannelSequence"));
    // Reverses the shift used when setting: sequences 0, 1 and 2 give masks 1, 2 and 4. Sequences
    // 3 to 5 and those above 6 fail and leave the caller's value unassigned.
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
    const MLaserOperation op = Operation(_T("GetExposureTime"));
    CheckMask(op, IsSingleChannelMask(channelMask), channelMask);
    if (exposure == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    const MLaserOperation read = Operation(_T("ExecuteGetExposureTime"));
    // Keeps the selection and the read together; another thread choosing a different read channel
    // in between would make this return that channel's exposure.
    const MCommandSequence sequence(m_device, read);
    CheckDevice(read, channels->SetReadChannelIndex(static_cast<USHORT>(channelMask >> 1)),
                channels, _T("SetReadChannelIndex"));
    USHORT lines = 0;
    CheckDevice(read, capture->GetIntegrationLines(&lines), capture, _T("GetIntegrationLines"));
    *exposure = lines;
  });
}

HRESULT CCoMLaserKeskD2::SetExposureTime(LONG channelMask, LONG exposure) {
  return AtBoundary(_T("SetExposureTime"), IID_DILaser2, [&] {
    const MLaserOperation op = Operation(_T("SetExposureTime"));
    CheckMask(op, IsWriteMask(channelMask), channelMask);
    const CurrentScannerModule module = MLaserDevice::Module(op);
    // The sensor's integration lines are 16-bit: a wider value would be written cut.
    if (exposure < 0 || exposure > 0xFFFF) op.Fail(_T("ArgumentOutOfRange"));
    CComPtr<DICoKeskDstsBrioD> channels = m_device.Query<DICoKeskDstsBrioD>(op, _T("QueryBriod"));
    const MCommandSequence sequence(m_device, op);
    WithWriteChannels(op, channels, channelMask, [&] {
      // Queried inside the framed writes, so a failure to get the capture interface still ends
      // with all channels selected.
      CComPtr<DICoKeskDstsCapture> capture =
          m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
      CheckDevice(op, capture->SetIntegrationLines(static_cast<USHORT>(exposure)), capture,
                  _T("SetIntegrationLines"));
    });
    module->SetExposureTimeState(static_cast<USHORT>(exposure), channelMask);
  });
}

// ---- DILaser3 ----

HRESULT CCoMLaserKeskD2::EnableDLPC() {
  return AtDLPCBoundary(_T("EnableDLPC"), [&] {
    SwitchDLPC(Operation(_T("EnableDLPC")), true);
  });
}

HRESULT CCoMLaserKeskD2::DisableDLPC() {
  return AtDLPCBoundary(_T("DisableDLPC"), [&] {
    SwitchDLPC(Operation(_T("DisableDLPC")), false);
  });
}

// The values go to the sensor as given; a refusal by its DLPC interface comes back through
// CheckDevice and is returned as E_NOTIMPL.
HRESULT CCoMLaserKeskD2::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                                 BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt,
                                 BYTE spikeTolInterval, VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                 VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) {
  return AtDLPCBoundary(_T("SetDLPC"), [&] {
    SendDLPC(Operation(_T("SetDLPC")), rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt,
             targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp);
  });
}

HRESULT CCoMLaserKeskD2::GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
                                 BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt,
                                 BYTE* spikeTolInterval, VARIANT_BOOL* visel,
                                 VARIANT_BOOL* greedy, VARIANT_BOOL* freeze, BYTE* peakWidth,
                                 USHORT* maxLp) {
  return AtDLPCBoundary(_T("GetDLPC"), [&] {
    ReadDLPC(Operation(_T("GetDLPC")), rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt,
             targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp);
  });
}

HRESULT CCoMLaserKeskD2::IsDLPCEnabled(VARIANT_BOOL* enabled) {
  return AtDLPCBoundary(_T("IsDLPCEnabled"),
                        [&] { ReadDLPCEnabled(Operation(_T("IsDLPCEnabled")), enabled); });
}

// ---- Events ----

void CCoMLaserKeskD2::FireChannelMode(LONG mode) {
  VARIANT argument = variantarg::Long(mode);
  // Uses FireDispatch directly because this event has dispid 2, while the base's Fire is fixed to
  // dispid 1.
  IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaser2Events>::FireDispatch(2, {argument});
}
