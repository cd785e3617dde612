// The driver's probe checks: the active probe kept in step with the mounted one, and the probe
// lock that one calibration handle at a time holds.
#include "framework/core/tracing.h"
#include "localisers/QuorinArvoServer/arvoerrors.h"
#include "localisers/QuorinArvoServer/arvowindows.h"
#include "localisers/QuorinArvoServer/ccomarvocalibcontrol.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"

namespace {

// The same bits as the pending actions of CProbeSettingsCtrl: 7 is activate 1 + edit 2 + calibrate
// 4. Keep the two sets equal.
constexpr DWORD kProbeUnknown = 7;        // activate, create and calibrate it
constexpr DWORD kProbeUncalibrated = 4;   // calibrate it
constexpr DWORD kNoActiveProbe = 8;

}  // namespace

// Selects the probe the arm reports, gathers what is wrong with it as bits, lets the user settle
// that in a dialog if allowed, and then saves the probe database. The caller must hold m_lock, and
// hold it only once when allowInterruption is true, because the lock is released around the
// dialog.
void CCoMArvoDriver::InternalCheckProbes(bool allowInterruption) {
  FLOW_METHOD_VALUES(CCoMArvoDriver, "InternalCheckProbes", allowInterruption ? 1 : 0, 0, this);
  DWORD problems = 0;
  DWORD remembered = 0;
  bool detection = false;
  {
    cScopedLock positions(m_positionLock);
    detection = m_detector.IsDetectionOn();
  }
  if (detection) {
    USHORT type = 0;
    USHORT serial = 0;
    m_probeManager.GetAutodetectedProbe(type, serial);
    MArvoProbe active;
    const bool hasActive = m_probeManager.GetActiveProbe(active);
    // No active probe counts as type 0 and serial 0, which equals the arm's report of no probe, so
    // nothing is selected in that case.
    const DWORD activeType = hasActive ? static_cast<DWORD>(active.TypeInfo) : 0;
    const DWORD activeSerial = hasActive ? active.SerialNo : 0;
    if (type != activeType || serial != activeSerial) {
      if (type == 0) {
        if (!m_probeManager.SelectNoProbe()) FLOW_THROW_ERROR("SetActiveProbeNone");
      } else {
        MArvoProbe found;
        if (!m_probeManager.FindProbe(found, type, serial)) {
          problems |= kProbeUnknown;
          // Type in the high word, serial in the low word: type 3 with serial 5 gives 0x00030005.
          remembered = (static_cast<DWORD>(type) << 16) | serial;
        } else {
          if (!m_probeManager.SelectProbe(type, serial)) FLOW_THROW_ERROR("SetActiveProbe");
          if (!found.Calibrations.GetActiveCalibration()) {
            problems |= kProbeUncalibrated;
            remembered = (static_cast<DWORD>(type) << 16) | serial;
          }
        }
      }
    }
  }
  // Tested after the selection above, so a probe just selected counts. An unknown probe with none
  // active gives 7 | 8 = 15.
  if (!m_probeManager.HasActiveProbe()) problems |= kNoActiveProbe;
  IArvoWindows* windows = GetArvoWindows();
  // When interruption is not allowed or there are no windows, the problems are dropped and only
  // the save below remains.
  if (problems != 0 && allowInterruption && windows) {
    CComPtr<IUnknown> control;
    try {
      CreateCalibrationControl(control, IID_IArvoProbeManager);
    } catch (const MException&) {
      FLOW_THROW_ERROR("NoAccessToProbes");
    }
    // The dialog may stay open for long, and the calls that lock or release the probe manager need
    // m_lock; other threads would block on it until the user closed the dialog.
    LeaveCriticalSection(&m_lock);
    windows->RunProbeSettings(control, problems, remembered, m_texts.GetLocaleName());
    EnterCriticalSection(&m_lock);
    control.Release();  // gives the probe lock back when the dialog left it held
  }
  BSTR error = nullptr;
  if (!m_probeManager.SaveDatabase(false, &error)) {
    // A failed save without a text gets the default error text. The string is read before it is
    // freed, and the success path below frees it as well.
    const MString text = SysStringLen(error) ? MString::FromBSTR(error) : Text(kArvoDefaultErrorId);
    SysFreeString(error);
    MError failure(kArvoDriverClass, _T("InternalCheckProbes"), _T("ApplyProbeDB"));
    failure.AddParameter(_T("error"), text);
    ThrowException(MException(failure));
  }
  SysFreeString(error);
}

// Gives the probe manager to one owner at a time and posts the busy state for the length of the
// hold. On refusal it returns null with the reason in error. Each success needs one
// ReleaseProbeManager.
cArvoProbeManager* CCoMArvoDriver::LockProbeManager(CCoMArvoCalibControl* owner, MString& error) {
  FLOW_METHOD(CCoMArvoDriver, "LockProbeManager");
  // Declared before the lock, so it is destroyed after this hold on m_lock has ended. Swapping the
  // two lines would change that.
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  // Refuses even the present owner; the hold does not nest.
  if (m_probeManagerOwner) {
    error = Text(20019);
    return nullptr;
  }
  if (IsState(LocaliserState_Disconnected)) {
    error = Text(20020);
    return nullptr;
  }
  m_probeManagerOwner = owner;
  LockBusyState(true);
  return &m_probeManager;
}

void CCoMArvoDriver::ReleaseProbeManager() {
  FLOW_METHOD(CCoMArvoDriver, "ReleaseProbeManager");
  // A calibration run its holder left prepared ends with the hold (only the holder calls).
  m_probeManager.RestoreProbeFromCalibration();
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  // A release without a hold stops here, which keeps the busy count balanced.
  if (!m_probeManagerOwner) return;
  m_probeManagerOwner = nullptr;
  LockBusyState(false);
}

bool CCoMArvoDriver::IsProbeManagerOwner(const CCoMArvoCalibControl* control) {
  cScopedLock lock(m_lock);
  return control && m_probeManagerOwner == control;
}

// Counts the reasons to be busy; the first lock and the last unlock change the state. Idle pairs
// with Busy, and Running with Interrupted. Other states are left alone, though the count still
// moves.
void CCoMArvoDriver::LockBusyState(bool lock) {
  FLOW_METHOD_VALUES(CCoMArvoDriver, "LockBusyState", lock ? 1 : 0, 0, this);
  // By the state posted last: a transition posted just before (Initialise's Running, before
  // its probe checks) may not be delivered yet.
  const LocaliserState state = m_postedState.load();
  if (lock) {
    ++m_busyCount;
    if (state == LocaliserState_Idle) Post(LocaliserState_Busy);
    if (state == LocaliserState_Running) Post(LocaliserState_Interrupted);
    return;
  }
  // An unlock at count 0 is ignored. After two locks the first unlock brings the count to 1 and
  // returns; the second brings it to 0 and posts the old state again.
  if (m_busyCount == 0 || --m_busyCount != 0) return;
  if (state == LocaliserState_Busy) Post(LocaliserState_Idle);
  if (state == LocaliserState_Interrupted) Post(LocaliserState_Running);
}
