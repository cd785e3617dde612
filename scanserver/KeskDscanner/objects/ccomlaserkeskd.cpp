#include "scanserver/KeskDscanner/objects/ccomlaserkeskd.h"

#include <limits>

#include "framework/core/mlogger.h"
#include "platform/guid/guid.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"

namespace {

// -amount, the highest amount for the lowest.
LONG Negated(LONG amount) {
  return amount == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max() : -amount;
}

FLOW_CLASS(CCoMLaserKeskD);

constexpr const TCHAR* kClass = kFlowClass_CCoMLaserKeskD;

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

template <class F>
HRESULT CCoMLaserKeskD::AtBoundary(const TCHAR* method, const IID& iid, F body, HRESULT failure) {
  return AtComBoundary(CLSID_CoMLaserKeskD, kClass, method, iid, body, failure);
}

// ---- DILaser ----

HRESULT CCoMLaserKeskD::put_Intensity(LONG intensity) {
  return AtBoundary(_T("put_Intensity"), IID_DILaser, [&] {
    LogFlowEvent(TimingPoint, intensity, 0, kClass, _T("put_Intensity"), this);
    PutIntensity(intensity);
  });
}

HRESULT CCoMLaserKeskD::get_Intensity(LONG* intensity) {
  return AtBoundary(_T("get_Intensity"), IID_DILaser, [&] {
    MLaserOperation op(kClass, _T("get_Intensity"), this);
    if (intensity == nullptr) op.Fail(_T("ArgumentNull"));
    try {
      *intensity = m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    } catch (const MException& e) {
      LogDriverRecord(MLogWarning, _T(__FILE__), __LINE__, _T("CCoMLaserKeskD::get_Intensity"),
                      NewestErrorName(e));
      *intensity = -1;
    }
  });
}

HRESULT CCoMLaserKeskD::put_HighLimit(LONG) {
  return AtBoundary(_T("put_HighLimit"), IID_DILaser, [&] {
    MLaserOperation(kClass, _T("put_HighLimit"), this).Fail(_T("NotImplemented"));
  });
}

HRESULT CCoMLaserKeskD::get_HighLimit(LONG* limit) {
  return AtBoundary(_T("get_HighLimit"), IID_DILaser, [&] {
    if (limit == nullptr) MLaserOperation(kClass, _T("get_HighLimit"), this).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kHighLimit;
  });
}

HRESULT CCoMLaserKeskD::put_LowLimit(LONG) {
  return AtBoundary(_T("put_LowLimit"), IID_DILaser, [&] {
    MLaserOperation(kClass, _T("put_LowLimit"), this).Fail(_T("NotImplemented"));
  });
}

HRESULT CCoMLaserKeskD::get_LowLimit(LONG* limit) {
  return AtBoundary(_T("get_LowLimit"), IID_DILaser, [&] {
    if (limit == nullptr) MLaserOperation(kClass, _T("get_LowLimit"), this).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kLowLimit;
  });
}

HRESULT CCoMLaserKeskD::IncreaseIntensity(LONG amount) {
  return AtBoundary(_T("IncreaseIntensity"), IID_DILaser, [&] {
    const LONG current =
        m_device.GetIntensity(MLaserOperation(kClass, _T("ExecuteGetIntensity"), this));
    PutIntensity(MLaserDevice::Clamped(current, amount));
  });
}

HRESULT CCoMLaserKeskD::DecreaseIntensity(LONG amount) {
  return IncreaseIntensity(Negated(amount));
}

void CCoMLaserKeskD::PutIntensity(LONG intensity) {
  m_device.PutIntensity(MLaserOperation(kClass, _T("ExecutePutIntensity"), this), intensity);
  FireChangeIntensity(intensity);
}

// ---- DICoMLaserKeskD ----

HRESULT CCoMLaserKeskD::put_KeskDServer(IUnknown* sensor) {
  return AtBoundary(_T("put_KeskDServer"), IID_DICoMLaserKeskD, [&] {
    m_device.Attach(MLaserOperation(kClass, _T("put_KeskDServer"), this), sensor);
  });
}

HRESULT CCoMLaserKeskD::get_KeskDServer(IUnknown** sensor) {
  return AtBoundary(_T("get_KeskDServer"), IID_DICoMLaserKeskD, [&] {
    m_device.GetSensor(MLaserOperation(kClass, _T("get_KeskDServer"), this), sensor);
  });
}

// ---- DILaser3 ----

void CCoMLaserKeskD::SwitchDLPC(const MLaserOperation& op, bool enable) {
  CComPtr<DICoKeskDstsDLPControl> dlpc = m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op, dlpc->SetDLPCEnabled(enable ? VARIANT_TRUE : VARIANT_FALSE), dlpc,
              _T("SetDLPCEnabled"));
  FireBool(1, enable, true);
}

HRESULT CCoMLaserKeskD::EnableDLPC() {
  return AtBoundary(_T("EnableDLPC"), IID_DILaser3,
                    [&] { SwitchDLPC(MLaserOperation(kClass, _T("EnableDLPC"), this), true); });
}

HRESULT CCoMLaserKeskD::DisableDLPC() {
  return AtBoundary(_T("DisableDLPC"), IID_DILaser3,
                    [&] { SwitchDLPC(MLaserOperation(kClass, _T("DisableDLPC"), this), false); });
}

HRESULT CCoMLaserKeskD::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                                BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt,
                                BYTE spikeTolInterval, VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) {
  return AtBoundary(
      _T("SetDLPC"), IID_DILaser3,
      [&] {
        MLaserOperation op(kClass, _T("SetDLPC"), this);
        CComPtr<DICoKeskDstsDLPControl> dlpc =
            m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
        CheckDevice(op,
                    dlpc->SetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt,
                                  targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth,
                                  maxLp),
                    dlpc, _T("SetDLPC"));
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
        MLaserOperation op(kClass, _T("GetDLPC"), this);
        CComPtr<DICoKeskDstsDLPControl> dlpc =
            m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
        CheckDevice(op,
                    dlpc->GetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt,
                                  targetInt, spikeTolInterval, visel, greedy, freeze, peakWidth,
                                  maxLp),
                    dlpc, _T("GetDLPC"));
      },
      E_NOTIMPL);
}

HRESULT CCoMLaserKeskD::IsDLPCEnabled(VARIANT_BOOL* enabled) {
  return AtBoundary(
      _T("IsDLPCEnabled"), IID_DILaser3,
      [&] {
        MLaserOperation op(kClass, _T("IsDLPCEnabled"), this);
        CComPtr<DICoKeskDstsDLPControl> dlpc =
            m_device.Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
        CheckDevice(op, dlpc->GetDLPCEnabled(enabled), dlpc, _T("GetDLPCEnabled"));
      },
      E_NOTIMPL);
}

// ---- DIExposuretime ----

HRESULT CCoMLaserKeskD::GetRollingShutterWidth(LONG* width) {
  return AtBoundary(_T("GetRollingShutterWidth"), IID_DIExposuretime, [&] {
    MLaserOperation op(kClass, _T("GetRollingShutterWidth"), this);
    if (width == nullptr) op.Fail(_T("ArgumentNull"));
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    USHORT lines = 0;
    CheckDevice(op, capture->GetIntegrationLines(&lines), capture, _T("GetIntegrationLines"));
    *width = lines;
  });
}

HRESULT CCoMLaserKeskD::SetRollingShutterWidth(LONG width) {
  return AtBoundary(_T("SetRollingShutterWidth"), IID_DIExposuretime, [&] {
    MLaserOperation op(kClass, _T("SetRollingShutterWidth"), this);
    CComPtr<DICoKeskDstsCapture> capture = m_device.Query<DICoKeskDstsCapture>(op, _T("QueryCapture"));
    IScannerModuleKeskD& module = MLaserDevice::Module(op);
    // The sensor's integration lines are 16-bit: a wider value would be written cut.
    if (width < 0 || width > 0xFFFF) op.Fail(_T("ArgumentOutOfRange"));
    CheckDevice(op, capture->SetIntegrationLines(static_cast<USHORT>(width)), capture,
                _T("SetIntegrationLines"));
    module.SetExposureTimeState(static_cast<USHORT>(width), MLaserDevice::kAllChannels);
  });
}

// ---- Activation and events ----

void CCoMLaserKeskD::SetActivated(bool activated) {
  if (m_activated.exchange(activated) == activated) return;
  if (!activated) FireBool(1, false, false);
}

void CCoMLaserKeskD::FireChangeIntensity(LONG intensity) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = intensity;
  IConnectionPointImpl<CCoMLaserKeskD, &DIID__DLaserEvents>::FireDispatch(1, {arg});
}

void CCoMLaserKeskD::FireBool(DISPID dispid, bool value, bool dlpc) {
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BOOL;
  arg.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  if (dlpc) {
    IConnectionPointImpl<CCoMLaserKeskD, &DIID__DLaser3Events>::FireDispatch(dispid, {arg});
  } else {
    IConnectionPointImpl<CCoMLaserKeskD, &DIID__DLaserControlEvents>::FireDispatch(dispid, {arg});
  }
}
