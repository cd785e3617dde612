/*
 * Implements what the single-channel laser adds to its base template: its registry entries, the
 * DLPC methods and the rolling shutter width. Each interface method runs its body as a lambda
 * under AtBoundary, so a body raises errors through op.Fail or CheckDevice and the boundary turns
 * them into the returned HRESULT and error information. The DLPC methods hand their arguments to
 * the base's helpers. The shutter methods ask the sensor object held in m_device for its capture
 * interface, and the setter also records the width in the scanner module.
 */
#include "scanserver/KeskDscanner/objects/ccomlaserkeskd.h"

#include "platform/guid/guid.h"

namespace {

FLOW_CLASS(CCoMLaserKeskD);

// The class key names this ProgID; the module creates the class by kLaserKeskDProgId, which
// resolves to the same class.
const platform::ClassRegistration kLaserKeskDRegistration = {
    &CLSID_CoMLaserKeskD,
    u"Quorin.KeskDscanner.MLaser.3",
    u"Quorin.KeskDscanner.MLaser",
    u"CoMLaserKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

}  // namespace

// The base template reads this as T::kClassName for its operations and its boundary, so errors
// raised in inherited methods carry this class's name too.
const TCHAR* const CCoMLaserKeskD::kClassName = kFlowClass_CCoMLaserKeskD;

// Takes the script built from the class registration and adds a key for the ProgID the module
// creates by, holding the description and a CLSID subkey. One script serves both directions;
// bRegister chooses between them.
HRESULT CCoMLaserKeskD::UpdateRegistry(BOOL bRegister) {
  const CAtlModule& module = platform::ThisModule();
  platform::RegistryScript script = platform::ClassScript(kLaserKeskDRegistration);
  platform::ScriptKey creation{kLaserKeskDProgId, platform::ScriptKeyMode::Normal, {}, {}};
  creation.values.push_back({u"", REG_SZ, kLaserKeskDRegistration.description, 0});
  platform::ScriptKey clsid{u"CLSID", platform::ScriptKeyMode::Normal, {}, {}};
  clsid.values.push_back({u"", REG_SZ, platform::GuidToString<char16_t>(CLSID_CoMLaserKeskD), 0});
  creation.subkeys.push_back(std::move(clsid));
  script.keys.insert(script.keys.begin(), std::move(creation));
  return platform::ApplyRegistryScript(
      script, platform::ModuleReplacements(module, module.RegisteringKind()), bRegister,
      module.RegistryView());
}

// ---- DILaser3 ----

HRESULT CCoMLaserKeskD::EnableDLPC() {
  // Passes no failure code, so a failure returns the boundary's default E_FAIL, unlike the
  // E_NOTIMPL of the parameter methods below.
  return AtBoundary(_T("EnableDLPC"), IID_DILaser3,
                    [&] { SwitchDLPC(Operation(_T("EnableDLPC")), true); });
}

HRESULT CCoMLaserKeskD::DisableDLPC() {
  return AtBoundary(_T("DisableDLPC"), IID_DILaser3,
                    [&] { SwitchDLPC(Operation(_T("DisableDLPC")), false); });
}

HRESULT CCoMLaserKeskD::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                                BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt,
                                BYTE spikeTolInterval, VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) {
  return AtBoundary(
      _T("SetDLPC"), IID_DILaser3,
      [&] {
        SendDLPC(Operation(_T("SetDLPC")), rws, ueThreshold, ueTargetLp, oeThreshold,
                 oeTargetInt, targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth,
                 maxLp);
      },
      E_NOTIMPL);
}

HRESULT CCoMLaserKeskD::GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
                                BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt,
                                BYTE* spikeTolInterval, VARIANT_BOOL* visel, VARIANT_BOOL* greedy,
                                VARIANT_BOOL* freeze, BYTE* peakWidth, USHORT* maxLp) {
  return AtBoundary(
      _T("GetDLPC"), IID_DILaser3,
      [&] {
        ReadDLPC(Operation(_T("GetDLPC")), rws, ueThreshold, ueTargetLp, oeThreshold,
                 oeTargetInt, targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth,
                 maxLp);
      },
      E_NOTIMPL);
}

HRESULT CCoMLaserKeskD::IsDLPCEnabled(VARIANT_BOOL* enabled) {
  return AtBoundary(
      _T("IsDLPCEnabled"), IID_DILaser3,
      [&] { ReadDLPCEnabled(Operation(_T("IsDLPCEnabled")), enabled); }, E_NOTIMPL);
}

// ---- DIExposuretime ----

HRESULT CCoMLaserKeskD::GetRollingShutterWidth(LONG* width) {
  return AtBoundary(_T("GetRollingShutterWidth"), IID_DIExposuretime, [&] {
    const MLaserOperation op = Operation(_T("GetRollingShutterWidth"));
    if (width == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    // The sensor fills a 16-bit local, and the caller's LONG is assigned only after the check, so
    // a failed read leaves it untouched.
    USHORT lines = 0;
    CheckDevice(op, capture->GetIntegrationLines(&lines), capture, _T("GetIntegrationLines"));
    *width = lines;
  });
}

HRESULT CCoMLaserKeskD::SetRollingShutterWidth(LONG width) {
  return AtBoundary(_T("SetRollingShutterWidth"), IID_DIExposuretime, [&] {
    const MLaserOperation op = Operation(_T("SetRollingShutterWidth"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    // Fetched before the sensor is written, so that a failure to get the module ends the call with
    // the width unchanged.
    const CurrentScannerModule module = MLaserDevice::Module(op);
    // The sensor's integration lines are 16-bit: a wider value would be written cut.
    if (width < 0 || width > 0xFFFF) op.Fail(_T("ArgumentOutOfRange"));
    // The range check above makes the cast exact; without it 65536 would be written as 0.
    CheckDevice(op, capture->SetIntegrationLines(static_cast<USHORT>(width)), capture,
                _T("SetIntegrationLines"));
    module->SetExposureTimeState(static_cast<USHORT>(width), MLaserDevice::kAllChannels);
  });
}
