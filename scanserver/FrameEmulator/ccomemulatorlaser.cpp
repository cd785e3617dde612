/*
 * Emulates a laser in memory: calls change stored values, and connected clients learn of the
 * changes through events. Intensity changes go out on the _DLaserEvents connection point, and
 * switching DLPC on or off goes out on the _DLaser3Events one. The DLPC switch and its settings
 * share m_dlpcLock, which is released before the switch event is fired. Storing new DLPC settings
 * fires nothing and leaves the switch as it was.
 */
#include "platform/oleaut/variantargs.h"
#include "scanserver/FrameEmulator/ccomemulatorlaser.h"

HRESULT CCoMEmulatorLaser::put_Intensity(LONG intensity) {
  m_intensity = intensity;
  FireIntensity(intensity);
  return S_OK;
}

HRESULT CCoMEmulatorLaser::get_Intensity(LONG* intensity) {
  if (intensity == nullptr) return E_POINTER;
  *intensity = m_intensity;
  return S_OK;
}

HRESULT CCoMEmulatorLaser::get_HighLimit(LONG* limit) {
  if (limit == nullptr) return E_POINTER;
  *limit = kHighLimit;
  return S_OK;
}

HRESULT CCoMEmulatorLaser::get_LowLimit(LONG* limit) {
  if (limit == nullptr) return E_POINTER;
  *limit = kLowLimit;
  return S_OK;
}

// Moves up by one step, whatever the argument. At kHighLimit the value stays put, but the event
// still fires with the unchanged intensity.
HRESULT CCoMEmulatorLaser::IncreaseIntensity(LONG) {
  LONG intensity = m_intensity;
  if (intensity < kHighLimit) m_intensity = ++intensity;
  FireIntensity(intensity);
  return S_OK;
}

// Mirror of IncreaseIntensity: the floor is kLowLimit, and a call made there still fires the
// event.
HRESULT CCoMEmulatorLaser::DecreaseIntensity(LONG) {
  LONG intensity = m_intensity;
  if (intensity > kLowLimit) m_intensity = --intensity;
  FireIntensity(intensity);
  return S_OK;
}

void CCoMEmulatorLaser::FireIntensity(LONG intensity) {
  VARIANT argument = variantarg::Long(intensity);
  // The qualified base selects the connection point by its event interface; SwitchDLPC uses the
  // same call with the other interface.
  IConnectionPointImpl<CCoMEmulatorLaser, &DIID__DLaserEvents>::FireDispatch(1, {argument});
}

void CCoMEmulatorLaser::SwitchDLPC(bool enabled) {
  {
    // The inner scope ends the lock before FireDispatch. A client that called IsDLPCEnabled from
    // its handler on this thread would otherwise block on a std::mutex already held.
    std::lock_guard<std::mutex> lock(m_dlpcLock);
    m_dlpcEnabled = enabled;
  }
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly instead of being assigned.
  argument.boolVal = enabled ? VARIANT_TRUE : VARIANT_FALSE;
  IConnectionPointImpl<CCoMEmulatorLaser, &DIID__DLaser3Events>::FireDispatch(1, {argument});
}

HRESULT CCoMEmulatorLaser::EnableDLPC() {
  SwitchDLPC(true);
  return S_OK;
}

HRESULT CCoMEmulatorLaser::DisableDLPC() {
  SwitchDLPC(false);
  return S_OK;
}

HRESULT CCoMEmulatorLaser::SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                                   BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt,
                                   BYTE spikeTolInterval, VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                   VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) {
  std::lock_guard<std::mutex> lock(m_dlpcLock);
  // The values are matched to the fields of m_dlpc by position, so their order must follow the
  // order of its declaration.
  m_dlpc = {rws,       ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
            spikeTolInterval, visel, greedy,     freeze,      peakWidth,   maxLp};
  return S_OK;
}

HRESULT CCoMEmulatorLaser::GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
                                   BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt,
                                   BYTE* spikeTolInterval, VARIANT_BOOL* visel,
                                   VARIANT_BOOL* greedy, VARIANT_BOOL* freeze, BYTE* peakWidth,
                                   USHORT* maxLp) {
  // Every pointer is checked before anything is written, so a call that fails with E_POINTER
  // leaves all outputs untouched.
  if (!rws || !ueThreshold || !ueTargetLp || !oeThreshold || !oeTargetInt || !targetInt ||
      !spikeTolInterval || !visel || !greedy || !freeze || !peakWidth || !maxLp) {
    return E_POINTER;
  }
  // Held over all the copies, so the caller gets the settings of a single SetDLPC call and never a
  // mixture of two.
  std::lock_guard<std::mutex> lock(m_dlpcLock);
  *rws = m_dlpc.rws;
  *ueThreshold = m_dlpc.ueThreshold;
  *ueTargetLp = m_dlpc.ueTargetLp;
  *oeThreshold = m_dlpc.oeThreshold;
  *oeTargetInt = m_dlpc.oeTargetInt;
  *targetInt = m_dlpc.targetInt;
  *spikeTolInterval = m_dlpc.spikeTolInterval;
  *visel = m_dlpc.visel;
  *greedy = m_dlpc.greedy;
  *freeze = m_dlpc.freeze;
  *peakWidth = m_dlpc.peakWidth;
  *maxLp = m_dlpc.maxLp;
  return S_OK;
}

HRESULT CCoMEmulatorLaser::IsDLPCEnabled(VARIANT_BOOL* enabled) {
  if (enabled == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_dlpcLock);
  *enabled = m_dlpcEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Only ICoMEmulatorLaser is reported as giving rich error information; S_FALSE is the answer for
// other interfaces.
HRESULT CCoMEmulatorLaser::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualGUID(riid, IID_ICoMEmulatorLaser) ? S_OK : S_FALSE;
}
