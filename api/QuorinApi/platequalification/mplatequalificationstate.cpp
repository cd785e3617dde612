/*
 * Supplies the defaults of the concrete qualification states and the sequences that start and stop
 * a measurement. Starting goes engine first, device second; StartEngine creates a capture run,
 * hands it to the engine with the filter chain, readies the scanner and only then lets the engine
 * collect. The held m_captureRun links the sequences: StopEngine releases it after a successful
 * finish, a failure leaves it held, and the next StartEngine finishes such a leftover before it
 * creates another.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"

#include "api/QuorinApi/pipeline/comerror.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"

FLOW_CLASS(MPlateQualificationState);

namespace {

// Indexed by state id, so the order must follow PlateQualificationStateId: entry 6 is
// MeasureOrientation1, as kStateMeasureOrientation1 is 6. The array is sized by kStateCount, so an
// id added without a name would yield a null pointer instead of a compile error.
const TCHAR* const kStateNames[kStateCount] = {
    _T("Inactive"),           _T("Initial"),
    _T("MeasureSide1"),       _T("MeasureSide2"),
    _T("MeasurePlane1"),      _T("MeasurePlane2"),
    _T("MeasureOrientation1"), _T("MeasureOrientation2"),
    _T("MeasureOrientation3"), _T("MeasureOrientation4"),
    _T("MeasureVelocity"),    _T("Final")};

}  // namespace

const TCHAR* PlateQualificationStateName(LONG id) {
  return id >= 0 && id < kStateCount ? kStateNames[id] : _T("");
}

MPlateQualificationState::MPlateQualificationState(IPlateQualificationFacetEventHandler& events,
                                                   IPlateQualificationFacet& facet,
                                                   MPlateQualificationControlState& controls,
                                                   MPlateQualificationData& data, LONG lineIndex,
                                                   LONG prepareTextId, LONG measuringTextId)
    : m_prepareTextId(prepareTextId),
      m_measuringTextId(measuringTextId),
      m_data(data),
      m_lineIndex(lineIndex),
      m_events(events),
      m_facet(facet),
      m_controls(controls) {
  m_tolerances.Read([&facet] { return facet.GetPersistencePath(); });
}

MPlateQualificationState::~MPlateQualificationState() {
  m_captureRun.Release();
  m_filterChain.Clear();
}

void MPlateQualificationState::RaiseTransitionForbidden(const TCHAR* method, int line) {
  FLOW_METHOD(MPlateQualificationState, "TransitionTo");
  static const TCHAR kForbidden[] = _T("TransitionForbidden");
  // The trace scope has the general name TransitionTo, so the refused target shows in the passed
  // line and in the method name given to the error.
  FlowLogError(RootError, kForbidden, line, flowScope_);
  MError error(kFlowClass_MPlateQualificationState, method, kForbidden);
  error.AddParameter(_T("currentState"),
                     MString(PlateQualificationStateName(m_facet.GetCurrentStateId())));
  ThrowException(MException(error));
}

// Generates the refusing default for one target. __LINE__ expands to the line where the macro is
// used, which differs per target, and the two literals join, so Final reports
// "TransitionTo_Final". A new target needs its line here as well as its declaration.
#define QUORIN_FORBIDDEN_TRANSITION(Target)                                \
  void MPlateQualificationState::TransitionTo_##Target() {                \
    RaiseTransitionForbidden(_T("TransitionTo_") _T(#Target), __LINE__);  \
  }
QUORIN_FORBIDDEN_TRANSITION(Final)
QUORIN_FORBIDDEN_TRANSITION(MeasureVelocity)
QUORIN_FORBIDDEN_TRANSITION(MeasureOrientation4)
QUORIN_FORBIDDEN_TRANSITION(MeasureOrientation3)
QUORIN_FORBIDDEN_TRANSITION(MeasureOrientation2)
QUORIN_FORBIDDEN_TRANSITION(MeasureOrientation1)
QUORIN_FORBIDDEN_TRANSITION(MeasurePlane2)
QUORIN_FORBIDDEN_TRANSITION(MeasurePlane1)
QUORIN_FORBIDDEN_TRANSITION(MeasureSide2)
QUORIN_FORBIDDEN_TRANSITION(MeasureSide1)
QUORIN_FORBIDDEN_TRANSITION(Initial)
QUORIN_FORBIDDEN_TRANSITION(Inactive)
#undef QUORIN_FORBIDDEN_TRANSITION

#define QUORIN_TRACED_CONTROL(Handler)                                                   \
  void MPlateQualificationState::Handler() {                                            \
    FLOW_METHOD_VALUES(MPlateQualificationState, #Handler, m_facet.GetCurrentStateId(), 0, \
                       this);                                                            \
  }
QUORIN_TRACED_CONTROL(OnStart)
QUORIN_TRACED_CONTROL(OnBack)
QUORIN_TRACED_CONTROL(OnAccept)
QUORIN_TRACED_CONTROL(OnExecute)
QUORIN_TRACED_CONTROL(OnContinue)
QUORIN_TRACED_CONTROL(OnRetry)
#undef QUORIN_TRACED_CONTROL

void MPlateQualificationState::GetFovCoverageCells(ULONG& count,
                                                   const QualificationFovCoverageCell*& cells) {
  count = 0;
  cells = nullptr;
}

void MPlateQualificationState::GetLinearCoverageCells(
    ULONG& count, const QualificationLinearCoverageCell*& cells) {
  count = 0;
  cells = nullptr;
}

void MPlateQualificationState::StartDevice() {
  FLOW_METHOD(MPlateQualificationState, "StartDevice");
  m_facet.StartDevice();
}

void MPlateQualificationState::StopDevice() {
  FLOW_METHOD(MPlateQualificationState, "StopDevice");
  m_facet.StopDevice();
}

void MPlateQualificationState::FinishHeldRun() {
  FLOW_METHOD(MPlateQualificationState, "FinishHeldRun");
  // Expects a held run. The result is kept across the release, and a failure is only logged, so a
  // leftover run that cannot be finished does not prevent a new one.
  const HRESULT hr = m_captureRun->FinishScanner();
  m_captureRun.Release();
  if (FAILED(hr)) {
    MException chain;
    chain.Add(MErrorCom(hr, nullptr));
    m_facet.LogErrorEvent(chain);
  }
}

void MPlateQualificationState::StartEngine() {
  FLOW_METHOD(MPlateQualificationState, "StartEngine");
  // The local shared_ptr keeps the engine alive through the whole call, including the StopOnError
  // in the handler.
  const std::shared_ptr<MQualificationLinebufferEngine> engine = m_facet.GetEngine();
  try {
    // Also leaves m_captureRun empty, which CoCreateInstance needs below: it writes through the
    // smart pointer's address and would overwrite a reference still held.
    if (m_captureRun) FinishHeldRun();
    static const TCHAR kCreate[] = _T("ErrorInitializeCaptureRun");
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kCaptureRunProgId, &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DICaptureRunD,
                            reinterpret_cast<void**>(&m_captureRun));
    }
    if (FAILED(hr)) ThrowComError(flowScope_, __LINE__, kCreate, hr, nullptr);
    engine->SetCaptureRun(m_captureRun);
    // The engine gets the address of the member chain, so this state must stay alive for as long
    // as the engine runs it.
    engine->SetFilter(&m_filterChain);
    hr = m_captureRun->ReadyScanner();
    if (FAILED(hr)) {
      static const TCHAR kReady[] = _T("ReadyScanner");
      ThrowComError(flowScope_, __LINE__, kReady, hr, m_captureRun);
    }
    // Comes last: the run, the chain and a ready scanner must be in place before stripes are
    // collected into the line.
    engine->Start(m_lineIndex);
  } catch (const MException& cause) {
    engine->StopOnError();
    FLOW_THROW_CASCADED_ERROR(cause, "StartEngine");
  }
}

void MPlateQualificationState::StopEngine() {
  FLOW_METHOD(MPlateQualificationState, "StopEngine");
  const std::shared_ptr<MQualificationLinebufferEngine> engine = m_facet.GetEngine();
  try {
    // The engine stops before its scanner run is finished. Without a held run this is all that
    // happens.
    engine->Stop();
    if (m_captureRun) {
      const HRESULT hr = m_captureRun->FinishScanner();
      if (FAILED(hr)) {
        static const TCHAR kFinish[] = _T("FinishScanner");
        ThrowComError(flowScope_, __LINE__, kFinish, hr, m_captureRun);
      }
      m_captureRun.Release();
    }
  } catch (const MException& cause) {
    engine->StopOnError();
    // Reached when Stop threw, where this is the first attempt to finish the run, or when
    // FinishScanner failed above, where it is the second. A failure here is logged so that the
    // original cause is the one passed on.
    if (m_captureRun) {
      const HRESULT hr = m_captureRun->FinishScanner();
      if (FAILED(hr)) {
        MException chain;
        chain.Add(MErrorCom(hr, m_captureRun));
        m_facet.LogErrorEvent(chain);
      }
    }
    FLOW_THROW_CASCADED_ERROR(cause, "StopEngine");
  }
}

void MPlateQualificationState::StartEngineAndDevice() {
  StartEngine();
  try {
    StartDevice();
  } catch (const MException&) {
    // A failure of the stop is caught here so that it cannot replace the device's error; the throw
    // below then rethrows that first exception.
    try {
      StopEngine();
    } catch (const MException& stop) {
      m_facet.LogErrorEvent(stop);
    }
    throw;
  }
}

void MPlateQualificationState::SetControlState(LONG control, LONG state) {
  m_controls.SetState(control, state);
}

void MPlateQualificationState::SetControlStates(
    const LONG (&states)[MPlateQualificationControlState::kControls]) {
  // Each control is set on its own, so the client hears only of those that change, and a change
  // from another thread may fall between two of them.
  for (LONG control = 0; control < MPlateQualificationControlState::kControls; ++control) {
    m_controls.SetState(control, states[control]);
  }
}

MString MPlateQualificationState::PromptText(bool measuring) const {
  return LoadText(measuring ? m_measuringTextId : m_prepareTextId);
}

void MPlateQualificationState::RaiseStripeMessage(DWORD code, bool accepted, bool measuring) {
  if (code == 0) {
    m_events.RaiseEventUserMessage(PromptText(measuring), QualificationUserMessageTypeInstruction);
    return;
  }
  m_events.RaiseEventUserMessage(
      LoadText(static_cast<LONG>(code)),
      accepted ? QualificationUserMessageTypeWarning : QualificationUserMessageTypeError);
}

void MPlateQualificationState::ClearStepLine() {
  // Line indices start at 0, so index 3 needs a count of at least 4; before that there is nothing
  // to empty.
  if (m_data.GetLineCount() >= m_lineIndex + 1) m_data.ClearLine(m_lineIndex);
}

MString MPlateQualificationState::LoadText(LONG id) {
  return MResourceLocale::LoadStringResource(id);
}
