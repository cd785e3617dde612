/*
 * Measures a straight pass over the plate with a chain of nine filters, two of which report to
 * OnProgressUpdate. The coverage filter fills ten linear cells and so leads to Continue; the
 * position filter drives the single band in the field of view. Both pictures are changed under the
 * cells lock, and their events are raised after it is released. The move filter's line and
 * orientation outlive plane 1 as the plate reference, which the orientation steps read later.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureplane.h"

#include <cmath>

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
MPlateQualificationStateMeasurePlane::MPlateQualificationStateMeasurePlane(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data, const Step& step)
    : MPlateQualificationStateMeasuring(events, facet, controls, data, step) {
  const MQualificationTolerances& t = GetTolerances();
  auto position = std::make_unique<MFilterStripePositionInFov>(152, this, MPoint2D(0, 0),
                                                                t.FovPositionTolerancePlane);
  auto move = std::make_unique<MFilterStripeMoveStraightness>(
      161, 163, t.MoveFilterHistorySize, t.MoveFilterHistorySeparation_mm,
      t.MoveFilterMaximumDeviationFromLine_mm, t.MoveFilterOrientationTolerance);
  auto coverage =
      std::make_unique<MFilterStripePlateCoverage>(this, t.RequiredMovementLength_mm, kLinearCells);
  // These pointers must be taken before the moves below empty the local owners. Two of them tell
  // OnProgressUpdate which filter is calling, the third gives plane 1 its movement line.
  m_positionInFov = position.get();
  m_moveStraightness = move.get();
  m_plateCoverage = coverage.get();
  m_filters[0] = std::make_unique<MFilterStripeSingleLocaliserStatus>(156, kEndStopStatus);
  m_filters[1] = std::make_unique<MFilterStripeLocaliserPosition>(157);
  m_filters[2] = std::make_unique<MFilterStripeMinNumPoints>(115, 120);
  m_filters[3] = std::make_unique<MFilterStripeStraightness>(180, t.RequiredStraightness);
  m_filters[4] = std::move(position);
  m_filters[5] = std::make_unique<MFilterStripeOrientationInFov>(165, 0.0,
                                                                  t.FovCoverageAngleTolerance);
  m_filters[6] = std::move(move);
  m_filters[7] = std::make_unique<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
  m_filters[8] = std::move(coverage);
  for (auto& filter : m_filters) GetFilterChain().Add(filter.get());
  // Gives both pictures valid geometry from the start, before a first measurement or progress
  // update.
  ResetLinearCells();
  SetBandCorners();
}

void MPlateQualificationStateMeasurePlane::ResetLinearCells() {
  const std::lock_guard lock(GetCellsLock());
  for (int i = 0; i < kLinearCells; ++i) {
    // Cell 3, for example, spans 0.3 to 0.4 of the required movement. One cell's end and the next
    // one's start come from the same product, so the cells meet without a gap.
    m_linear[i] = {static_cast<float>(i * 0.1), static_cast<float>((i + 1) * 0.1), 0.0f};
  }
}

void MPlateQualificationStateMeasurePlane::SetBandCorners() {
  // The tolerance is converted to the units of the picture, where the band spans the full width
  // and lies evenly about the centre: a result of 0.2 gives edges at -0.2 and 0.2. The covered
  // value is carried over, so this can run during a measurement.
  const double h =
      MFilterStripePositionInFov::ToFovUnits(GetTolerances().FovPositionTolerancePlane);
  const std::lock_guard lock(GetCellsLock());
  const float y = static_cast<float>(h);
  m_band = {-10.0f, -y, 10.0f, -y, 10.0f, y, -10.0f, y, m_band.covered};
}

void MPlateQualificationStateMeasurePlane::SetBandCovered(float covered) {
  const std::lock_guard lock(GetCellsLock());
  m_band.covered = covered;
}

void MPlateQualificationStateMeasurePlane::ShowPrompt() {
  const LONG measuring = IsMeasuring() ? kEnabled : kDisabled;
  GetFacetEventHandler().RaiseEventStepProgress(0);
  SetControlStates({kDisabled, kEnabled, kDisabled, kDisabled, kEnabled, kDisabled, kEnabled,
                    kEnabled, measuring, measuring});
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(IsMeasuring()),
                                               QualificationUserMessageTypeInstruction);
}

void MPlateQualificationStateMeasurePlane::ResetCoverage() {
  ResetLinearCells();
  GetFacetEventHandler().RaiseEventLinearCoverage();
  // Outside a measurement the band is shown as fully covered, as a guide to where the laser line
  // belongs; OnMeasuringStarted drops it to 0, and from then on the position filter sets it.
  SetBandCovered(1.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasurePlane::OnMeasuringStarted() {
  SetBandCovered(0.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasurePlane::OnProgressUpdate(MFilterStripe* filter,
                                                            const MArray<float>& cells) {
  // Repeated on each update because the conversion depends on the current half depth of the field
  // of view, which may differ from the one at construction.
  SetBandCorners();
  if (filter == m_plateCoverage) {
    LONG covered = 0;
    {
      const std::lock_guard lock(GetCellsLock());
      for (int i = 0; i < kLinearCells && i < cells.GetSize(); ++i) {
        m_linear[i].covered = cells[i];
        if (cells[i] > 0.0f) ++covered;
      }
    }
    GetFacetEventHandler().RaiseEventLinearCoverage();
    // Seven covered cells give 70; Continue is enabled only when all ten are covered.
    GetFacetEventHandler().RaiseEventStepProgress(covered * 100 / kLinearCells);
    if (covered == kLinearCells) {
      SetControlState(QualificationControlContinueButton, kEnabled);
    }
  } else if (filter == m_positionInFov) {
    // The position filter reports one value for the whole band, so its array must hold at least
    // one element.
    const float v = cells[0];
    bool changed = false;
    {
      const std::lock_guard lock(GetCellsLock());
      // Small changes raise no event, which spares the client constant redraws. The comparison is
      // with the last value taken, so slow drift still gets through: from 0.50, a report of 0.53
      // is ignored, but 0.56 is taken.
      if (std::fabs(static_cast<double>(v) - m_band.covered) > 0.05) {
        m_band.covered = v;
        changed = true;
      }
    }
    if (changed) GetFacetEventHandler().RaiseEventFovCoverageUpdate();
  }
}

void MPlateQualificationStateMeasurePlane::GetFovCoverageCells(
    ULONG& count, const QualificationFovCoverageCell*& cells) {
  // The band is a single cell, handed out as a pointer to the member; it stays the state's
  // property and changes with later updates.
  count = 1;
  cells = &m_band;
}

void MPlateQualificationStateMeasurePlane::GetLinearCoverageCells(
    ULONG& count, const QualificationLinearCoverageCell*& cells) {
  count = kLinearCells;
  cells = m_linear;
}

MPlateQualificationStateMeasurePlane1::MPlateQualificationStateMeasurePlane1(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasurePlane(events, facet, controls, data,
                                           {2, 127, 119, QualificationUserHintScanHorizontal, 3,
                                            kStateMeasureSide2, kStateMeasurePlane2}) {}

// Runs on the plane 1 object, called by plane 2's TransitionFrom while this step's move filter
// still holds its line. Going back to side 2 records nothing, and a return from orientation 1 to
// plane 2 does not come through here, so the recorded reference stays.
void MPlateQualificationStateMeasurePlane1::TransitionTo_MeasurePlane2() {
  MPoint3D start, end;
  GetMoveStraightness().GetLine(start, end);
  MPlateReference& reference = GetFacet().GetPlateReference();
  reference.SetMovementLine(start, end);
  reference.SetOrientation(GetMoveStraightness().GetReferenceOrientation());
}

MPlateQualificationStateMeasurePlane2::MPlateQualificationStateMeasurePlane2(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasurePlane(events, facet, controls, data,
                                           {3, 117, 118, QualificationUserHintScanHorizontal90, 4,
                                            kStateMeasurePlane1, kStateMeasureOrientation1}) {}
