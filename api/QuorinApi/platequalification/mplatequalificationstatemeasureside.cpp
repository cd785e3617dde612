#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureside.h"

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MPlateQualificationStateMeasureSide);

MPlateQualificationStateMeasureSide::MPlateQualificationStateMeasureSide(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data, const Step& step)
    : MPlateQualificationState(events, facet, controls, data, step.lineIndex, step.prepareTextId,
                               step.measuringTextId),
      m_step(step) {
  const MQualificationTolerances& t = GetTolerances();
  auto position = std::make_unique<MFilterStripePositionInFov>(152, nullptr, MPoint2D(0, 0),
                                                                t.FovPositionToleranceSide);
  m_positionInFov = position.get();
  m_filters[0] = std::make_unique<MFilterStripeSingleLocaliserStatus>(156, kEndStopStatus);
  m_filters[1] = std::make_unique<MFilterStripeLocaliserPosition>(157);
  m_filters[2] = std::make_unique<MFilterStripeMinNumPoints>(115, 120);
  m_filters[3] = std::make_unique<MFilterStripeStraightness>(180, t.RequiredStraightness);
  m_filters[4] = std::make_unique<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
  m_filters[5] = std::make_unique<MFilterStripeOrientationInFov>(165, 0.0,
                                                                  t.FovCoverageAngleTolerance);
  m_filters[6] = std::move(position);
  m_filters[7] = std::make_unique<MFilterStripeFovCoverage>(this, t.FovCoverageAngleTolerance, 1,
                                                             10, nullptr);
  for (auto& filter : m_filters) GetFilterChain().Add(filter.get());
  SetBand(0.0f);
}

void MPlateQualificationStateMeasureSide::SetBand(float covered) {
  const double h = MFilterStripePositionInFov::ToFovUnits(GetTolerances().FovPositionToleranceSide);
  const std::lock_guard lock(GetCellsLock());
  const float y = static_cast<float>(h);
  m_band = {-10.0f, -y, 10.0f, -y, 10.0f, y, -10.0f, y, covered};
}

void MPlateQualificationStateMeasureSide::ShowPrompt() {
  const LONG progress = m_measuring ? kEnabled : kDisabled;
  GetFacetEventHandler().RaiseEventStepProgress(0);
  SetControlStates({kDisabled, kEnabled, kDisabled, kDisabled, kEnabled, kDisabled, kEnabled,
                    kEnabled, kHidden, progress});
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(m_measuring),
                                               QualificationUserMessageTypeInstruction);
}

void MPlateQualificationStateMeasureSide::OnStateEntry() {
  m_measuring = false;
  ShowPrompt();
  GetFilterChain().Reset();
  m_lastCode = -1;
  SetBand(1.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
  GetFacetEventHandler().RaiseEventGlobalProgress(m_step.globalStep, kTotalSteps);
  GetFacetEventHandler().RaiseEventUserHint(m_step.hint);
}

void MPlateQualificationStateMeasureSide::OnStateExit() {
  if (m_measuring) StopMeasuring();
}

void MPlateQualificationStateMeasureSide::StopMeasuring() {
  StopEngine();
  m_measuring = false;
}

void MPlateQualificationStateMeasureSide::OnExecute() {
  FLOW_METHOD(MPlateQualificationStateMeasureSide, "OnExecute");
  if (m_measuring) return;
  ClearStepLine();
  StartEngineAndDevice();
  m_measuring = true;
  ShowPrompt();
  SetBand(0.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureSide::OnContinue() {
  FLOW_METHOD(MPlateQualificationStateMeasureSide, "OnContinue");
  if (!m_measuring) return;
  StopDevice();
  StopMeasuring();
  GoToNextStep();
}

void MPlateQualificationStateMeasureSide::OnBack() {
  FLOW_METHOD(MPlateQualificationStateMeasureSide, "OnBack");
  if (!m_measuring) {
    GoToPreviousStep();
    return;
  }
  StopDevice();
  StopMeasuring();
  ShowPrompt();
  GetFilterChain().Reset();
  m_lastCode = -1;
  SetBand(1.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureSide::OnFilterStripeMessage(DWORD code, bool accepted) {
  if (static_cast<LONG>(code) == m_lastCode) return;
  RaiseStripeMessage(code, accepted, m_measuring);
  m_lastCode = static_cast<LONG>(code);
}

void MPlateQualificationStateMeasureSide::OnProgressUpdate(MFilterStripe*,
                                                           const MArray<float>& cells) {
  const float v = cells[0];
  SetBand(v);
  if (v > 0.95f) SetControlState(QualificationControlContinueButton, kEnabled);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
  GetFacetEventHandler().RaiseEventStepProgress(static_cast<LONG>(100.0 * v));
}

void MPlateQualificationStateMeasureSide::GetFovCoverageCells(
    ULONG& count, const QualificationFovCoverageCell*& cells) {
  count = 1;
  cells = &m_band;
}

MPlateQualificationStateMeasureSide1::MPlateQualificationStateMeasureSide1(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureSide(
          events, facet, controls, data,
          {0, 141, 142, QualificationUserHintScanSide1, 1, kStateInitial, kStateMeasureSide2}) {}

MPlateQualificationStateMeasureSide2::MPlateQualificationStateMeasureSide2(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureSide(
          events, facet, controls, data,
          {1, 143, 144, QualificationUserHintScanSide2, 2, kStateMeasureSide1,
           kStateMeasurePlane1}) {}
