// The driver's data side: the current position, the positions and button gestures of the arm,
// and the cycles they make.
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinArvoServer/arvoerrors.h"
#include "localisers/QuorinArvoServer/arvoposes.h"
#include "localisers/QuorinArvoServer/arvowindows.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"

namespace {

constexpr const TCHAR* kDataClass = kArvoDriverClass;

// Flips the sign of each u2 component in place, so the callers pass a copy and leave the arm's own
// sample as it was. It must run once per sample: a second call would undo the first.
void NegateAxisY(stArvoPos& position) {
  for (double& component : position.u2) component = -component;
}

}  // namespace

// Reads the last position that OnNewPos stored and never waits for a new one. Before any position
// has come it still succeeds, with no-data poses and no raw items. The item buffer is optional,
// and a capacity of 0 skips that part.
HRESULT CCoMArvoDriver::GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius,
                                           Item6D* mountPose, ULONG itemCapacity,
                                           ULONG* itemCount, Item1D* items) {
  LOCALISER_LINK_CHECK();
  if (IsState(LocaliserState_Disconnected)) return LOCALISER_E_PRECONDITION;
  // itemCount and items may be null only when the capacity is 0; the three pose outputs are
  // required in every case.
  if (!toolPose || !toolTipRadius || !mountPose || (itemCapacity && (!itemCount || !items))) {
    return LOCALISER_E_INVALIDARG;
  }
  cScopedLock lock(m_lock);
  stArvoPos position;
  {
    // Held just long enough to copy the position, because OnNewPos writes it under the same lock.
    // The order here is m_lock first, then m_positionLock.
    cScopedLock positions(m_positionLock);
    position = m_lastPosition;
  }
  // A capture time of 0 marks a position that was never filled in.
  if (position.captureTime == 0) {
    *toolPose = NoDataPose();
    *mountPose = NoDataPose();
    *toolTipRadius = NoDataValue();
    if (itemCount) *itemCount = 0;
    return S_OK;
  }
  if (itemCapacity > 0) {
    const int joints = m_armHandler.GetNumberOfAxes();
    const ULONG needed = RawItemCount(joints);
    *itemCount = needed;
    // The needed count has been written by now, so a caller whose buffer is too small can allocate
    // that many and call again. The poses are not filled in on this path.
    if (itemCapacity < needed) return LOCALISER_E_INVALIDARG;
    FillRawItems(position, joints, m_staticSettings.OutputKey, items, itemCapacity);
  }
  PosesFromPosition(position, m_armHandler.GetProbeFlags(), mountPose, toolPose, toolTipRadius);
  return S_OK;
}

// Takes one arm position through a fixed chain: store it, offer it to the unwinding dialog, then
// to the probe wizard, then check the probe, and last make a cycle if the position carries a
// trigger. Errors thrown by the last two steps end in Fail and do not leave this method.
void CCoMArvoDriver::OnNewPos(const stArvoPos& position) {
  FLOW_METHOD(CCoMArvoDriver, "OnNewPos");
  stArvoPos copy = position;
  NegateAxisY(copy);
  {
    cScopedLock positions(m_positionLock);
    m_lastPosition = copy;
  }
  // The dialog opens only when bit 0 of UIOverwind is set and the arm flags the position; the
  // IsOpen test keeps later flagged positions from creating a second one.
  if ((m_staticSettings.UIOverwind & 1) && (copy.aggregateStatus & kJointPulseCheck) &&
      !m_unwindThread.IsOpen()) {
    if (IArvoWindows* windows = GetArvoWindows()) {
      if (auto dialog = windows->CreateUnwindDialog(&m_armHandler, m_staticSettings.JointOverwindZone)) {
        m_unwindThread.Open(std::move(dialog));
      }
    }
  }
  if (m_unwindThread.IsOpen()) {
    m_unwindThread.ForwardPosition(copy);
    // Set for as long as the dialog is open, also on positions the arm did not flag. Only the copy
    // changes, since m_lastPosition was stored earlier.
    copy.aggregateStatus |= kJointPulseCheck;
  }
  // A position the wizard takes goes no further: no probe check and no cycle.
  if (m_probeManager.ForwardPositionToWizard(copy)) return;
  try {
    CheckPosition(copy);
  } catch (const MException& error) {
    Fail(error);
    return;
  }
  if (!copy.triggerEvent) return;
  try {
    GenerateCycle(copy);
  } catch (const MException& error) {
    Fail(error);
  }
}

// Runs the probe-change detector on the position and brings the active probe in step when the
// mounted one has changed. It throws on a change that is not allowed, and OnNewPos then makes no
// cycle from that position.
void CCoMArvoDriver::CheckPosition(stArvoPos& copy) {
  if (copy.errorCode != 0) Arvo_LowLevel(copy.errorCode);
  BYTE flag = 0;
  bool changed = false;
  bool identified = false;
  USHORT type = 0;
  USHORT serial = 0;
  {
    // The detector has no lock of its own; InternalCheckProbes reads it under this same lock.
    cScopedLock positions(m_positionLock);
    changed = m_detector.Look(copy, flag);
    identified = m_detector.Identity(type, serial);
  }
  const LocaliserState state = m_state.load();
  // A new probe is refused while an externally triggered run is on or the run is interrupted. In a
  // run without external triggering it is accepted.
  if (changed && ((m_externalTriggering && state == LocaliserState_Running) ||
                  state == LocaliserState_Interrupted)) {
    ThrowError(kDataClass, _T("OnNewPos"), _T("ProbeChangeNotAllowed"));
  }
  // The flag travels in the copy, so a cycle made from this position later in OnNewPos sees it.
  copy.aggregateStatus |= flag;
  if (identified) m_probeManager.SetAutodetectedProbe(type, serial);
  if (changed && EnterFromArmThread()) {
    // Gives m_lock back on every way out, including an exception from InternalCheckProbes.
    struct Leave {
      CRITICAL_SECTION& section;
      ~Leave() { LeaveCriticalSection(&section); }
    } leave{m_lock};
    // With false no dialog is run, so the arm's thread is not held up by a user and m_lock stays
    // held throughout.
    InternalCheckProbes(false);
  }
}

// Builds a cycle from a position whose u2 is already negated and hands it to the consumer. It does
// nothing unless the driver is running and has a consumer. Errors are thrown, and both callers
// turn them into Fail.
void CCoMArvoDriver::GenerateCycle(const stArvoPos& position) {
  FLOW_METHOD(CCoMArvoDriver, "GenerateCycle");
  if (!IsState(LocaliserState_Running)) return;
  cScopedLock cycles(m_cycleLock);
  if (!m_consumer) return;
  LocaliserCycle cycle{};
  PosesFromPosition(position, m_armHandler.GetProbeFlags(), &cycle.mountPose, &cycle.toolPose,
                    &cycle.toolTipRadius);
  // Frame 0 becomes index 1. Frame 0x7FFFFFFE gives 0x7FFFFFFF, the last valid index; the next
  // frame gives 0x80000000, which is negative as a LONG and is reported as an overflow.
  cycle.index = static_cast<LONG>(position.frameCounter + 1u);
  if (cycle.index < 0) ThrowError(kDataClass, _T("GenerateCycle"), _T("CounterOverflow"));
  FLOW_TIMING_POINT(cycle.index, 0);
  const HRESULT hr = m_consumer->AddCycle(cycle);
  if (SUCCEEDED(hr)) {
    // An accepted cycle ends the row of refusals, so the next refusal is reported again.
    m_cycleRefused = false;
    return;
  }
  // A refused cycle is lost: the first of a row is reported, so a consumer that keeps
  // refusing raises one error.
  if (m_cycleRefused) return;
  m_cycleRefused = true;
  ThrowComError(hr, m_consumer, kDataClass, _T("GenerateCycle"), _T("AddCycle"));
}

// Routes a gesture by state. An open unwinding dialog takes it first; when idle it goes out as an
// event; in a run, button 0 may trigger a cycle instead.
void CCoMArvoDriver::OnButtonEvent(const ArvoButtonEvent& event) {
  FLOW_METHOD_VALUES(CCoMArvoDriver, "OnButtonEvent", event.button, event.type, this);
  if (m_unwindThread.IsOpen()) {
    m_unwindThread.ForwardButtonEvent(event);
    return;
  }
  switch (m_state.load()) {
    case LocaliserState_Idle:
      FireButton(event);
      return;
    case LocaliserState_Running: {
      stActiveProbeInfo probe;
      int result = -1;
      const bool read = m_armHandler.Cmd_GetActiveProbeInfo(probe, &result);
      // Button 0 triggers only with button triggering on and a non-electronic probe that was read
      // without error. If the read fails, the gesture goes out as an ordinary event.
      if (m_buttonTriggering && read && result == 0 && !probe.electronic && event.button == 0) {
        // The press is swallowed because the short release that follows makes the cycle. Other
        // gestures of button 0 still reach FireButton.
        if (event.type == ButtonEvent_Down) return;
        if (event.type == ButtonEvent_ShortUp) {
          // The cycle uses the position stored in the event, not the latest one, and needs the
          // same sign change that OnNewPos applies.
          stArvoPos copy = event.sample;
          NegateAxisY(copy);
          try {
            GenerateCycle(copy);
          } catch (const MException& error) {
            Fail(error);
          }
          return;
        }
      }
      FireButton(event);
      return;
    }
    default:  // Disconnected, Busy, Interrupted and Error drop the event
      return;
  }
}

// Sends the button as VT_UI1 and the gesture as VT_I4. Neither type owns memory, so the variants
// need no clearing.
void CCoMArvoDriver::FireButton(const ArvoButtonEvent& event) {
  VARIANT button;
  VariantInit(&button);
  button.vt = VT_UI1;
  button.bVal = event.button;
  VARIANT gesture;
  VariantInit(&gesture);
  gesture.vt = VT_I4;
  gesture.lVal = event.type;
  if (FAILED(FireEvent(DISPID_OnButtonEvent, {button, gesture}))) {
    Fail(MException(MError(kDataClass, _T("OnButtonEvent"), _T("Raise"))));
  }
}
