/*
 * Turns a sensor device object on and off and reports whether it is fully on. The public switch
 * methods wrap InternalSetPowerState and InternalGetPowerState in AtBoundary; those two throw
 * named errors instead of returning codes, so they belong inside it. ToggleSwitch is built from
 * the public get and put. A sensor has to be given through put_KeskDServer first, otherwise
 * reading and switching fail with "NotInitialised".
 */
#include "scanserver/KeskDscanner/switches/ccompowerswitchkeskd.h"

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "platform/time/clock.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"

const platform::ClassRegistration kPowerSwitchKeskDRegistration = {
    &CLSID_CoMPowerSwitchKeskD,
    u"Quorin.KeskDscanner.PowerSwitchKeskD.3",
    u"Quorin.KeskDscanner.PowerSwitchKeskD",
    u"CoMPowerSwitchKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMPowerSwitchKeskD);

constexpr DWORD kDisconnectWait = 3000;

// Evaluates the call once and throws if it failed, with the callee passed on to the error object.
// The do/while makes it a single statement, which the unbraced if before Connect relies on.
#define CHECK_CALL(hr, callee, error)                                              \
  do {                                                                             \
    const HRESULT checked_ = (hr);                                                 \
    if (FAILED(checked_)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(checked_, callee)), error); \
  } while (0)

template <class F>
HRESULT AtBoundary(const TCHAR* method, F body) {
  return AtComBoundary(CLSID_CoMPowerSwitchKeskD, kFlowClass_CCoMPowerSwitchKeskD, method, IID_DISwitch, body);
}

}  // namespace

HRESULT CCoMPowerSwitchKeskD::put_KeskDServer(DICoKeskD* sensor) {
  m_sensor = sensor;
  return S_OK;
}

HRESULT CCoMPowerSwitchKeskD::get_KeskDServer(DICoKeskD** sensor) {
  if (sensor == nullptr) return E_POINTER;
  *sensor = nullptr;
  // No sensor is not a failure here: the caller gets null and S_OK. Otherwise QueryInterface adds
  // a reference that the caller has to release.
  if (!m_sensor) return S_OK;
  return m_sensor->QueryInterface(IID_DICoKeskD, reinterpret_cast<void**>(sensor));
}

HRESULT CCoMPowerSwitchKeskD::put_Switch(VARIANT_BOOL on) {
  FLOW_METHOD_VALUES(CCoMPowerSwitchKeskD, "put_Switch", on, 0, this);
  // VARIANT_TRUE is -1, so a caller passing 1 switches the scanner off.
  return AtBoundary(_T("put_Switch"), [&] { InternalSetPowerState(on == VARIANT_TRUE); });
}

HRESULT CCoMPowerSwitchKeskD::get_Switch(VARIANT_BOOL* on) {
  FLOW_METHOD(CCoMPowerSwitchKeskD, "get_Switch");
  return AtBoundary(_T("get_Switch"), [&] {
    if (on == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *on = InternalGetPowerState() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMPowerSwitchKeskD::ToggleSwitch(VARIANT_BOOL* newValue) {
  FLOW_METHOD(CCoMPowerSwitchKeskD, "ToggleSwitch");
  // Refused before anything is read or switched, so a null argument leaves the scanner as it was.
  if (newValue == nullptr) {
    return AtBoundary(_T("ToggleSwitch"), [&] { FLOW_THROW_ERROR("ArgumentNull"); });
  }
  VARIANT_BOOL current = VARIANT_FALSE;
  const HRESULT hr = get_Switch(&current);
  // If the state cannot be read, nothing is switched.
  if (FAILED(hr)) return hr;
  return put_Switch(current == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE);
}

HRESULT CCoMPowerSwitchKeskD::IsSwitchBlocked(VARIANT_BOOL* blocked) {
  FLOW_METHOD(CCoMPowerSwitchKeskD, "IsSwitchBlocked");
  return AtBoundary(_T("IsSwitchBlocked"), [&] {
    if (blocked == nullptr) FLOW_THROW_ERROR("ArgumentNull");
    *blocked = VARIANT_FALSE;
  });
}

// On means connected, powered and laser lit; the first condition that does not hold answers false
// and the later ones are not asked. A connected, powered scanner with a dark laser therefore reads
// as off, and ToggleSwitch would switch it on.
bool CCoMPowerSwitchKeskD::InternalGetPowerState() {
  FLOW_METHOD(CCoMPowerSwitchKeskD, "InternalGetPowerState");
  if (!m_sensor) FLOW_THROW_ERROR("NotInitialised");
  VARIANT_BOOL connected = VARIANT_FALSE;
  CHECK_CALL(m_sensor->IsConnected(&connected), m_sensor, "IsConnected");
  if (connected != VARIANT_TRUE) return false;
  USHORT powered = 0;
  CHECK_CALL(m_sensor->GetScannerPowerEnabled(&powered), m_sensor, "GetScannerPowerEnabled");
  if (powered == 0) return false;
  // The smart pointer releases the interface on every way out, including the throws below.
  CComPtr<DICoKeskDstsLaserPower> laser;
  const HRESULT hr = m_sensor->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&laser));
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryLaserPower");
  VARIANT_BOOL laserOn = VARIANT_FALSE;
  CHECK_CALL(laser->GetLaserEnabled(&laserOn), laser, "GetLaserEnabled");
  return laserOn == VARIANT_TRUE;
}

void CCoMPowerSwitchKeskD::InternalSetPowerState(bool on) {
  FLOW_METHOD(CCoMPowerSwitchKeskD, "InternalSetPowerState");
  if (!m_sensor) FLOW_THROW_ERROR("NotInitialised");
  VARIANT_BOOL connected = VARIANT_FALSE;
  CHECK_CALL(m_sensor->IsConnected(&connected), m_sensor, "IsConnected");
  CComPtr<DICoKeskDstsLaserPower> laser;
  // Queried before any device state is changed, so a sensor without this interface fails with
  // nothing switched.
  const HRESULT hr = m_sensor->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&laser));
  if (FAILED(hr)) FLOW_THROW_CASCADED_ERROR(MException(MErrorCom(hr)), "QueryLaserPower");
  if (on) {
    // Only the connection depends on the present state; power and laser are requested again even
    // if already on. The first failing step throws, so the steps after it and the event are left
    // out.
    if (connected == VARIANT_FALSE) CHECK_CALL(m_sensor->Connect(), m_sensor, "Connect");
    CHECK_CALL(m_sensor->SetScannerPowerEnabled(1), m_sensor, "EnableScannerPower");
    CHECK_CALL(laser->LaserOn(VARIANT_TRUE), laser, "LaserOn");
  } else if (connected == VARIANT_TRUE) {
    USHORT powered = 0;
    CHECK_CALL(m_sensor->GetScannerPowerEnabled(&powered), m_sensor, "GetScannerPowerEnabled");
    // With the power already off, the laser and power calls are skipped and only the disconnection
    // remains. Otherwise the laser goes off while the scanner still has power.
    if (powered != 0) {
      CHECK_CALL(laser->LaserOn(VARIANT_FALSE), laser, "LaserOff");
      CHECK_CALL(m_sensor->SetScannerPowerEnabled(0), m_sensor, "DisableScannerPower");
    }
    // The result is held back so that the wait takes place after a failed disconnection too; only
    // then is the failure thrown.
    const HRESULT disconnected = m_sensor->Disconnect();
    m_wait(kDisconnectWait);
    CHECK_CALL(disconnected, m_sensor, "Disconnect");
  }
  // Reached whenever no step threw, so switching off a sensor that was not connected also fires
  // the event, with VARIANT_FALSE.
  VARIANT up;
  VariantInit(&up);
  up.vt = VT_BOOL;
  up.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  FireDispatch(1, {up});
}
