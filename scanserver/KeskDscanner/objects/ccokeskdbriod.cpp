// The channel properties of three-channel heads.
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

namespace {

// Inclusive upper bound shared by SetReadChannelIndex and GetChannelVideoWindow: 0, 1, 2 and 3
// pass and 4 is refused. The index is unsigned, so no lower check is needed.
constexpr int kReadChannelLast = 3;

// The accepted values are a set, not a range: 3, 4 and 5 fail although 6 passes, so a plain upper
// bound could not replace this test.
bool IsCaptureChannelSequence(ULONG sequence) {
  return sequence == 0 || sequence == 1 || sequence == 2 || sequence == 6;
}

// The file and line in the record are those of this helper, so location is what tells the reader
// which method logged the value. The cast matches the argument to %lu.
void LogFlowValue(const TCHAR* location, ULONG value) {
  MString message;
  message.Format(_T("%lu"), static_cast<unsigned long>(value));
  LogDriverRecord(MLogFlow, _T(__FILE__), __LINE__, location, message);
}

}  // namespace

HRESULT CCoKeskD::SetCaptureChannelSequence(ULONG channelSequence) {
  static constexpr const TCHAR* kMethod = _T("SetCaptureChannelSequence");
  MLoggerScope scope(&GetDriverLogger(), _T("CCoKeskD::SetCaptureChannelSequence"), _T(__FILE__),
                     __LINE__);
  // Logged before the check, so a value that is about to be rejected still shows up in the flow
  // log.
  LogFlowValue(_T("CCoKeskD::SetCaptureChannelSequence"), channelSequence);
  if (!IsCaptureChannelSequence(channelSequence)) return InvalidArgument(kMethod, IID_DICoKeskDstsBrioD);
  HRESULT hr = SendCommand(kMethod, _T("CmdSetCaptureChannelSequence"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdSetCaptureChannelSequence(channelSequence);
                           });
  if (FAILED(hr)) return hr;
  CComVariant value(static_cast<LONG>(channelSequence));
  // Listeners hear of the change only after the command has succeeded; the failed paths above
  // return without an event.
  FireOnSettingChanged(M_KeskDSC_CAPTURE_CHANNEL_SEQUENCE, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetCaptureChannelSequence(ULONG* channelSequence) {
  static constexpr const TCHAR* kMethod = _T("GetCaptureChannelSequence");
  MLoggerScope scope(&GetDriverLogger(), _T("CCoKeskD::GetCaptureChannelSequence"), _T(__FILE__),
                     __LINE__);
  if (!channelSequence) return ArgumentNull(kMethod, IID_DICoKeskDstsBrioD);
  // The command writes to a local of its own width, and the caller's ULONG is assigned only after
  // success. On failure *channelSequence keeps its old value.
  std::uint32_t sequence = 0;
  HRESULT hr = SendCommand(kMethod, _T("CmdGetCaptureChannelSequence"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdGetCaptureChannelSequence(&sequence);
                           });
  if (FAILED(hr)) return hr;
  LogFlowValue(_T("CCoKeskD::GetCaptureChannelSequence"), sequence);
  *channelSequence = sequence;
  return S_OK;
}

HRESULT CCoKeskD::SetReadChannelIndex(USHORT channelIndex) {
  static constexpr const TCHAR* kMethod = _T("SetReadChannelIndex");
  if (channelIndex > kReadChannelLast) return InvalidArgument(kMethod, IID_DICoKeskDstsBrioD);
  HRESULT hr = SendCommand(kMethod, _T("CmdSetReadChannelIndex"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdSetReadChannelIndex(channelIndex);
                           });
  if (FAILED(hr)) return hr;
  CComVariant value(static_cast<LONG>(channelIndex));
  FireOnSettingChanged(M_KeskDSC_READ_CHANNEL_INDEX, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetReadChannelIndex(USHORT* channelIndex) {
  static constexpr const TCHAR* kMethod = _T("GetReadChannelIndex");
  if (!channelIndex) return ArgumentNull(kMethod, IID_DICoKeskDstsBrioD);
  // Read as one byte and widened to USHORT on assignment; channelIndex itself has the wrong
  // pointer type for the command.
  std::uint8_t index = 0;
  HRESULT hr = SendCommand(kMethod, _T("CmdGetReadChannelIndex"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdGetReadChannelIndex(&index);
                           });
  if (FAILED(hr)) return hr;
  *channelIndex = index;
  return S_OK;
}

HRESULT CCoKeskD::SetWriteChannelsMask(ULONG channelMask) {
  static constexpr const TCHAR* kMethod = _T("SetWriteChannelsMask");
  // Accepts any non-empty combination of the three low bits: 5 (binary 101) passes with bits 0 and
  // 2 set, 0 is refused because no bit is set, and 8 because it lies beyond bit 2.
  if (channelMask < 1 || channelMask > 7) return InvalidArgument(kMethod, IID_DICoKeskDstsBrioD);
  HRESULT hr = SendCommand(kMethod, _T("CmdSetWriteChannelsMask"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdSetWriteChannelsMask(channelMask);
                           });
  if (FAILED(hr)) return hr;
  CComVariant value(static_cast<LONG>(channelMask));
  FireOnSettingChanged(M_KeskDSC_WRITE_CHANNELS_MASK, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetWriteChannelsMask(ULONG* channelMask) {
  static constexpr const TCHAR* kMethod = _T("GetWriteChannelsMask");
  if (!channelMask) return ArgumentNull(kMethod, IID_DICoKeskDstsBrioD);
  std::uint32_t mask = 0;
  HRESULT hr = SendCommand(kMethod, _T("CmdGetWriteChannelsMask"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdGetWriteChannelsMask(&mask);
                           });
  if (FAILED(hr)) return hr;
  *channelMask = mask;
  return S_OK;
}

// Reads the window of one channel by selecting that channel first and then asking for the video
// window, since the read command takes no channel argument. The channel stays selected on return,
// and no setting event is fired here.
HRESULT CCoKeskD::GetChannelVideoWindow(USHORT channelIndex, USHORT* x1, USHORT* y1, USHORT* x2,
                                        USHORT* y2) {
  static constexpr const TCHAR* kMethod = _T("GetChannelVideoWindow");
  // Both argument checks come before the lock, so a bad call returns without taking it or changing
  // the selection.
  if (!x1 || !y1 || !x2 || !y2) return ArgumentNull(kMethod, IID_DICoKeskDstsBrioD);
  if (channelIndex > kReadChannelLast) return InvalidArgument(kMethod, IID_DICoKeskDstsBrioD);
  // Another thread's channel selection must not come between the selection and the read.
  cCriticalSectionLock sequence(m_client->GetFrontLock());
  HRESULT hr = SendCommand(kMethod, _T("CmdSetReadChannelIndex"), IID_DICoKeskDstsBrioD,
                           [&](IKeskDClientCtrl& ctrl) {
                             return ctrl.CmdSetReadChannelIndex(channelIndex);
                           });
  if (FAILED(hr)) return hr;
  // All four coordinates land here first, so a failed read leaves the caller's outputs untouched.
  std::uint16_t window[4] = {};
  hr = SendCommand(kMethod, _T("CmdGetVideoWindow"), IID_DICoKeskDstsCapture,
                   [&](IKeskDClientCtrl& ctrl) {
                     return ctrl.CmdGetVideoWindow(&window[0], &window[1], &window[2], &window[3]);
                   });
  if (FAILED(hr)) return hr;
  *x1 = window[0];
  *y1 = window[1];
  *x2 = window[2];
  *y2 = window[3];
  return S_OK;
}
