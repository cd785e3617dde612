// The scanner head's power: the controller's protocol check and the power commands.
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "framework/filers/mregistryfiler.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"

namespace {

// The controller answers a power command it has already carried out with this code.
constexpr int kPowerAlreadySet = 300006;

// "FPGA Firmware version" of the scanner service's settings; 0 when missing.
USHORT ReadFirmwareVersion() {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  registry.SetRootKey(1);
  USHORT version = 0;
  // A failed read counts as version 0, which the power methods take as the sign not to send power
  // commands.
  if (!registry.ReadUShort(_T("FPGA Firmware version"), &version, 0)) version = 0;
  return version;
}

}  // namespace

bool IsPowerCommandSupported(IUnknown* object) {
  const TCHAR* location = _T("::IsPowerCommandSupported");
  MLoggerScope scope(&GetDriverLogger(), location, _T(__FILE__), __LINE__);
  if (!object) return false;
  CComPtr<DICoInfoProvider> provider;
  if (FAILED(object->QueryInterface(IID_DICoInfoProvider, reinterpret_cast<void**>(&provider)))) {
    return false;
  }
  CComBSTR key(u"server_buildver");
  CComVariant version;
  if (FAILED(provider->GetInfo(key, &version))) {
    LogDriverRecord(MLogError, _T(__FILE__), __LINE__, location,
                    _T("Cannot get info for SIKW_SRV_BUILDVER"));
    return false;
  }
  // ulVal is meaningful only for this variant type, so no other type is converted.
  if (version.vt != VT_UI4) {
    LogDriverRecord(MLogError, _T(__FILE__), __LINE__, location,
                    _T("Sensor protocol version could not be interpreted"));
    return false;
  }
  const ULONG major = version.ulVal >> 16;
  const ULONG minor = version.ulVal & 0xFFFF;
  return major > 3 || (major == 3 && minor / 1000 > 2);
}

HRESULT CCoKeskD::SetScannerPowerEnabled(USHORT power) {
  FLOW_METHOD(CCoKeskD, "SetScannerPowerEnabled");
  FLOW_TIMING_POINT(power, 0);
  // An older controller makes this a successful no-op, without an event.
  if (!IsPowerCommandSupported(GetUnknown())) return S_OK;
  // With firmware version 0 no command goes out, yet the status event below is still fired.
  if (ReadFirmwareVersion() != 0) {
    const int status = m_client->GetClientCtrl()->CmdSetScannerPowerEnabled(power);
    // A head already in the wanted state counts as success, so repeating a call is harmless and
    // still fires the event.
    if (status != 0 && status != kPowerAlreadySet) {
      return SetErrorInfoFromErrorTree(_T("SetScannerPowerEnabled"),
                                       _T("CmdSetScannerPowerEnabled"), IID_DICoKeskD,
                                       ControllerResultToHresult(status));
    }
  }
  CComVariant value(static_cast<LONG>(power));
  FireOnStatusChanged(M_KeskDSTC_POWER, &value);
  return S_OK;
}

HRESULT CCoKeskD::GetScannerPowerEnabled(USHORT* powered) {
  FLOW_METHOD(CCoKeskD, "GetScannerPowerEnabled");
  if (!powered) return ArgumentNull(_T("GetScannerPowerEnabled"), IID_DICoKeskD);
  // Without power control the head is reported as on.
  if (!IsPowerCommandSupported(GetUnknown())) {
    *powered = 1;
    return S_OK;
  }
  // Tested before the firmware version, so a lost connection reads as off and not as an error.
  if (!m_client->IsConnected()) {
    *powered = 0;
    FLOW_TIMING_POINT(0, 0);
    return S_OK;
  }
  if (ReadFirmwareVersion() == 0) {
    *powered = 1;
  } else {
    const HRESULT hr = SendCommand(
        _T("GetScannerPowerEnabled"), _T("CmdGetScannerPowerEnabled"), IID_DICoKeskD,
        [powered](IKeskDClientCtrl& ctrl) { return ctrl.CmdGetScannerPowerEnabled(powered); });
    if (FAILED(hr)) return hr;
  }
  FLOW_TIMING_POINT(*powered, 0);
  return S_OK;
}
