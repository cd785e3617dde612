/*
 * Runs the two phases of a measuring step, with everything particular to the step taken from its
 * Step data and the virtual hooks. Execute starts the engine and device and then sets m_measuring;
 * Continue and Back stop the device first, then the engine. The flag is changed before ShowPrompt
 * is called, because the prompt depends on it.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasuring.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MPlateQualificationStateMeasuring);

MPlateQualificationStateMeasuring::MPlateQualificationStateMeasuring(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data, const Step& step)
    : MPlateQualificationState(events, facet, controls, data, step.lineIndex, step.prepareTextId,
                               step.measuringTextId),
      m_step(step) {}

void MPlateQualificationStateMeasuring::ResetMeasuring() {
  ShowPrompt();
  GetFilterChain().Reset();
  // Forgets the last code, so the first message of the next attempt is raised even if it repeats
  // the previous one.
  m_lastCode = -1;
  ResetCoverage();
}

void MPlateQualificationStateMeasuring::OnStateEntry() {
  m_measuring = false;
  ResetMeasuring();
  GetFacetEventHandler().RaiseEventGlobalProgress(m_step.globalStep, kTotalSteps);
  GetFacetEventHandler().RaiseEventUserHint(m_step.hint);
}

void MPlateQualificationStateMeasuring::OnStateExit() {
  if (m_measuring) StopMeasuring();
}

void MPlateQualificationStateMeasuring::StopMeasuring() {
  StopEngine();
  m_measuring = false;
}

void MPlateQualificationStateMeasuring::OnExecute() {
  FLOW_METHOD(MPlateQualificationStateMeasuring, "OnExecute");
  if (m_measuring) return;
  ClearStepLine();
  StartEngineAndDevice();
  m_measuring = true;
  ShowPrompt();
  OnMeasuringStarted();
}

void MPlateQualificationStateMeasuring::OnContinue() {
  FLOW_METHOD(MPlateQualificationStateMeasuring, "OnContinue");
  if (!m_measuring) return;
  StopDevice();
  StopMeasuring();
  ChangeState(m_step.next);
}

void MPlateQualificationStateMeasuring::OnBack() {
  FLOW_METHOD(MPlateQualificationStateMeasuring, "OnBack");
  // Back leaves the step when nothing is being measured; otherwise it restarts the same step
  // empty.
  if (!m_measuring) {
    ChangeState(m_step.previous);
    return;
  }
  StopDevice();
  StopMeasuring();
  ResetMeasuring();
}

void MPlateQualificationStateMeasuring::OnFilterStripeMessage(DWORD code, bool accepted) {
  // Compares the code alone: a repeat with a different accepted value is dropped too.
  if (static_cast<LONG>(code) == m_lastCode) return;
  RaiseStripeMessage(code, accepted, m_measuring);
  m_lastCode = static_cast<LONG>(code);
}
