/*
 * Collects fast stripes in ten depth bands, two per band taken in opposite directions. The filter
 * chain judges each stripe, and its last filter reports the band coverage to OnProgressUpdate,
 * which updates the cells, raises the events and enables Continue once all twenty stripes are in.
 * The flag m_measuring separates the prepare phase from the measuring phase and decides what
 * OnExecute, OnContinue and OnBack do. The cells are written under the cells lock once the
 * constructor is done.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasurevelocity.h"

#include <cmath>

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MPlateQualificationStateMeasureVelocity);

MPlateQualificationStateMeasureVelocity::MPlateQualificationStateMeasureVelocity(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationState(events, facet, controls, data, 8, 132, 124) {
  const MQualificationTolerances& t = GetTolerances();
  m_filters[0] = std::make_unique<MFilterStripeSingleLocaliserStatus>(156, kEndStopStatus);
  m_filters[1] = std::make_unique<MFilterStripeLocaliserPosition>(157);
  m_filters[2] = std::make_unique<MFilterStripeMinNumPoints>(115, 120);
  m_filters[3] = std::make_unique<MFilterStripeStraightness>(180, t.RequiredStraightness);
  // Together with the next filter this brackets the speed: by default from 50 to 250.
  m_filters[4] = std::make_unique<MFilterStripeMoveMinSpeed>(113, t.MinimumVelocity);
  m_filters[5] = std::make_unique<MFilterStripeMoveMaxSpeed>(114, t.MaximumVelocity);
  m_filters[6] = std::make_unique<MFilterStripeOrientationInFov>(165, 0.0,
                                                                  t.FovAngleToleranceVelocity);
  // Ten bands of two stripes each. OppositeDirections is the pair test that keeps a second stripe
  // out of a band if it moved the same way as the stored one.
  m_filters[7] = std::make_unique<MFilterStripeFovCoverage>(this, 0.0, kCells, 2,
                                                             &OppositeDirections);
  for (auto& filter : m_filters) GetFilterChain().Add(filter.get());
  for (int i = 0; i < kCells; ++i) {
    // Cuts the depth from -1 to 1 into bands 0.2 high: cell 0 spans -1.0 to -0.8 and cell 9 spans
    // 0.8 to 1.0. The corners are set just here; later code changes the coverage alone.
    const float s = static_cast<float>(i) * 0.2f - 1.0f;
    const float v = static_cast<float>(i + 1) * 0.2f - 1.0f;
    m_cells[i] = {-10.0f, s, 10.0f, s, 10.0f, v, -10.0f, v, 0.0f};
  }
}

double MPlateQualificationStateMeasureVelocity::OppositeDirections(const MScanStripe2D& stored,
                                                                   const MScanStripe2D& stripe) {
  MPoint3D a = stored.GetPositionInfo().GetVelocity();
  MPoint3D b = stripe.GetPositionInfo().GetVelocity();
  // A zero velocity is left as it is, since normalising it would divide by zero. Its dot product
  // is then 0 and the pair is accepted.
  if (a.Norm() != 0.0) a.Normalize();
  if (b.Norm() != 0.0) b.Normalize();
  // The sign of the dot product decides: velocities of 100 and 80 along z give 1 and are refused,
  // 100 and -90 give -1 and are accepted. Moves at right angles give 0 and also pass.
  return a.x * b.x + a.y * b.y + a.z * b.z > 0.0 ? 0.0 : 1.0;
}

// Raises no event, so callers raise the coverage update themselves afterwards.
void MPlateQualificationStateMeasureVelocity::ResetCells() {
  const std::lock_guard lock(GetCellsLock());
  for (auto& cell : m_cells) cell.covered = 0.0f;
}

void MPlateQualificationStateMeasureVelocity::ShowPrompt() {
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(m_measuring),
                                               QualificationUserMessageTypeInstruction);
  GetFacetEventHandler().RaiseEventStepProgress(0);
  SetControlStates({kHidden, kEnabled, kHidden, kDisabled, kEnabled, kDisabled, kEnabled, kEnabled,
                    kHidden, m_measuring ? kEnabled : kDisabled});
}

void MPlateQualificationStateMeasureVelocity::OnStateEntry() {
  // Cleared before ShowPrompt, which picks the text and the last control state by this flag.
  m_measuring = false;
  ShowPrompt();
  GetFacetEventHandler().RaiseEventGlobalProgress(9, kTotalSteps);
  GetFacetEventHandler().RaiseEventUserHint(QualificationUserHintScanVerticalFast);
  GetFilterChain().Reset();
  ResetCells();
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureVelocity::OnStateExit() {
  // Stops the engine when the state is left in mid-measurement. OnContinue has already cleared the
  // flag by then, so nothing is stopped twice.
  if (m_measuring) StopMeasuring();
}

void MPlateQualificationStateMeasureVelocity::StopMeasuring() {
  StopEngine();
  m_measuring = false;
}

void MPlateQualificationStateMeasureVelocity::OnExecute() {
  FLOW_METHOD(MPlateQualificationStateMeasureVelocity, "OnExecute");
  if (m_measuring) return;
  ClearStepLine();
  StartEngineAndDevice();
  // Set after the start, so an exception from starting leaves the step in its prepare phase.
  // ShowPrompt must follow to show the measuring text.
  m_measuring = true;
  ShowPrompt();
}

void MPlateQualificationStateMeasureVelocity::OnContinue() {
  FLOW_METHOD(MPlateQualificationStateMeasureVelocity, "OnContinue");
  if (!m_measuring) return;
  StopDevice();
  StopMeasuring();
  ChangeState(kStateFinal);
}

void MPlateQualificationStateMeasureVelocity::OnBack() {
  FLOW_METHOD(MPlateQualificationStateMeasureVelocity, "OnBack");
  // With no measurement running, Back leaves the step. Otherwise it drops the collected stripes
  // and returns to the prepare phase of the same step.
  if (!m_measuring) {
    ChangeState(kStateMeasureOrientation4);
    return;
  }
  StopDevice();
  StopMeasuring();
  ShowPrompt();
  GetFilterChain().Reset();
  ResetCells();
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureVelocity::OnFilterStripeMessage(DWORD code, bool accepted) {
  RaiseStripeMessage(code, accepted, m_measuring);
}

void MPlateQualificationStateMeasureVelocity::OnProgressUpdate(MFilterStripe*,
                                                               const MArray<float>& cells) {
  bool grew = false;
  LONG collected = 0;
  {
    // Held for the cell update alone; the events below are raised after its release, so a handler
    // that asks for the cells does not meet a held lock.
    const std::lock_guard lock(GetCellsLock());
    for (int i = 0; i < kCells && i < cells.GetSize(); ++i) {
      if (cells[i] > m_cells[i].covered) grew = true;
      m_cells[i].covered = cells[i];
      // Turns coverage back into a stripe count: 0.5 is one stripe, 1.0 is two. Rounding absorbs
      // float error.
      collected += static_cast<LONG>(std::lround(2.0 * cells[i]));
    }
  }
  // Falling coverage, as after a reset, is stored without an event. Seven stripes give 7 * 100 /
  // 20 = 35 percent.
  if (grew) {
    GetFacetEventHandler().RaiseEventFovCoverageUpdate();
    GetFacetEventHandler().RaiseEventStepProgress(collected * 100 / kStripes);
  }
  // kStripes must stay twice kCells, or this equality is not met by full bands.
  if (collected == kStripes) SetControlState(QualificationControlContinueButton, kEnabled);
}

void MPlateQualificationStateMeasureVelocity::GetFovCoverageCells(
    ULONG& count, const QualificationFovCoverageCell*& cells) {
  count = kCells;
  cells = m_cells;
}
