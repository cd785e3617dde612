/*
 * Runs the four tilted steps from one base class, whose constructor builds a chain of ten filters
 * and a picture of ten bands from the step's two angles. The coverage filter reports to
 * OnProgressUpdate, which marks the bands, notes the order in which they fill and enables Continue
 * at ten. OnExecute must pass the plate reference to the tilt filter before the base class starts
 * measuring. The band values and their order are changed under the cells lock, and OnStateExit
 * uses the order to sort the line.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureorientation.h"

#include <cmath>
#include <limits>

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"

MPlateQualificationStateMeasureOrientation::MPlateQualificationStateMeasureOrientation(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data, const Step& step)
    : MPlateQualificationStateMeasuring(events, facet, controls, data, step) {
  const MQualificationTolerances& t = GetTolerances();
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  // The clip range on the first axis narrows with the slant of the laser line: 90 for a band angle
  // of 0, about 63.6 for 45 degrees to either side, since the cosine ignores the sign.
  const double x = 90.0 * std::cos(step.bandAngle);
  auto orientation = std::make_unique<MFilterStripeLocaliserOrientation>(
      153, step.tilt, t.TiltRotationAngleTolerance);
  // Taken before the filter moves into m_filters, which owns it from then on; OnExecute needs the
  // concrete type to set the reference.
  m_orientation = orientation.get();
  m_filters[0] = std::make_unique<MFilterClipBox>(0, -x, x, -kUnbounded, kUnbounded, -kUnbounded,
                                                  kUnbounded);
  m_filters[1] = std::make_unique<MFilterStripeSingleLocaliserStatus>(156, kEndStopStatus);
  m_filters[2] = std::make_unique<MFilterStripeLocaliserPosition>(157);
  m_filters[3] = std::move(orientation);
  m_filters[4] = std::make_unique<MFilterStripeMinNumPoints>(115, 120);
  m_filters[5] = std::make_unique<MFilterStripeStraightness>(180, t.RequiredStraightness);
  m_filters[6] = std::make_unique<MFilterStripeOrientationInFov>(165, step.bandAngle,
                                                                  t.FovCoverageAngleTolerance);
  m_filters[7] = std::make_unique<MFilterStripeMoveStraightness>(
      162, 164, t.MoveFilterHistorySize, t.MoveFilterHistorySeparation_mm,
      t.MoveFilterMaximumDeviationFromLine_mm, t.MoveFilterOrientationTolerance);
  m_filters[8] = std::make_unique<MFilterStripeMoveMaxSpeed>(114, t.MaximumSpeed);
  m_filters[9] =
      std::make_unique<MFilterStripeFovCoverage>(this, -step.bandAngle, kCells, 1, nullptr);
  // The chain gets plain pointers in index order, while m_filters keeps the ownership.
  for (auto& filter : m_filters) GetFilterChain().Add(filter.get());
  m_cellOrder.SetSize(kCells);
  for (int i = 0; i < kCells; ++i) m_cellOrder[i] = i;
  // Each band is a parallelogram from -10 to 10 across, 0.2 high, and the ten together fill -1 to
  // 1 at the centre. At a band angle of 45 degrees u is 10, so cell 0 (s = -1, v = -0.8) spans 9
  // to 9.2 at the left edge and -11 to -10.8 at the right. At angle 0 the bands are level.
  const float u = 10.0f * static_cast<float>(std::tan(step.bandAngle));
  for (int i = 0; i < kCells; ++i) {
    const float s = static_cast<float>(i) * 0.2f - 1.0f;
    const float v = static_cast<float>(i + 1) * 0.2f - 1.0f;
    m_cells[i] = {-10.0f, s + u, 10.0f, s - u, 10.0f, v - u, -10.0f, v + u, 0.0f};
  }
}

void MPlateQualificationStateMeasureOrientation::ResetCoverage() {
  {
    // Clears the covered values but keeps the corners, which depend on the step alone. The lock's
    // scope ends before the event, so that no handler is run under it.
    const std::lock_guard lock(GetCellsLock());
    for (auto& cell : m_cells) cell.covered = 0.0f;
  }
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureOrientation::ShowPrompt() {
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(IsMeasuring()),
                                               QualificationUserMessageTypeInstruction);
  GetFacetEventHandler().RaiseEventStepProgress(0);
  SetControlStates({kHidden, kEnabled, kHidden, kDisabled, kEnabled, kDisabled, kEnabled, kEnabled,
                    kHidden, IsMeasuring() ? kEnabled : kDisabled});
}

void MPlateQualificationStateMeasureOrientation::OnStateExit() {
  // The base class stops the measurement first, so that the line is complete before its stripes
  // are counted and sorted.
  MPlateQualificationStateMeasuring::OnStateExit();
  MPlateQualificationData& data = GetData();
  const LONG line = GetLineIndex();
  // The line count is tested first because a step left early may have no line to ask for its
  // stripes. The order has one entry for each of ten stripes, so a line of another length stays in
  // arrival order.
  if (data.GetLineCount() > line && data.GetStripeCount(line) == kCells) {
    MArray<LONG, LONG> order;
    {
      const std::lock_guard lock(GetCellsLock());
      order = m_cellOrder;
    }
    data.SortLine(line, order);
  }
}

void MPlateQualificationStateMeasureOrientation::OnExecute() {
  if (!IsMeasuring()) {
    // The reference is the one recorded on the move from plane 1 to plane 2. It is set only when a
    // measurement is about to start, so pressing the button during one leaves the filter's
    // reference alone.
    const MPlateReference& reference = GetFacet().GetPlateReference();
    m_orientation->SetReference(reference.GetOrientation(), reference.GetMovementDirection());
  }
  MPlateQualificationStateMeasuring::OnExecute();
}

void MPlateQualificationStateMeasureOrientation::OnProgressUpdate(MFilterStripe*,
                                                                  const MArray<float>& cells) {
  LONG grown = -1;
  LONG covered = 0;
  {
    const std::lock_guard lock(GetCellsLock());
    // A shorter array is accepted: the cells beyond its end keep their values and still count as
    // covered below.
    for (int i = 0; i < kCells && i < cells.GetSize(); ++i) {
      if (cells[i] > m_cells[i].covered) grown = i;
      m_cells[i].covered = cells[i];
    }
    for (const auto& cell : m_cells) {
      if (cell.covered > 0.0f) ++covered;
    }
    // The number of covered cells gives the arrival position. With three cells covered, a stripe
    // that fills cell 6 makes covered 4, so m_cellOrder[3] becomes 6 and the progress 40.
    if (grown >= 0 && covered > 0) m_cellOrder[covered - 1] = grown;
  }
  if (grown >= 0) {
    GetFacetEventHandler().RaiseEventFovCoverageUpdate();
    GetFacetEventHandler().RaiseEventStepProgress(covered * 100 / kCells);
  }
  if (covered == kCells) SetControlState(QualificationControlContinueButton, kEnabled);
}

void MPlateQualificationStateMeasureOrientation::GetFovCoverageCells(
    ULONG& count, const QualificationFovCoverageCell*& cells) {
  // Hands out the state's own array, not a copy: the caller must not free it, and later progress
  // updates change its contents.
  count = kCells;
  cells = m_cells;
}

namespace {

constexpr double kQuarterTurn = 0.78539816339744830962;  // pi / 4

}  // namespace

// The last two entries of the inner braces are the states behind and ahead, and must agree with
// the targets allowed by the class's TransitionTo overrides. The two angles follow: steps 1 and 2
// keep the laser line level, steps 3 and 4 slant it by -45 and +45 degrees, and all four use the
// same tilt.
MPlateQualificationStateMeasureOrientation1::MPlateQualificationStateMeasureOrientation1(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureOrientation(
          events, facet, controls, data,
          {{4, 128, 120, QualificationUserHintScanFront45Inclined, 5, kStateMeasurePlane2,
            kStateMeasureOrientation2},
           0.0,
           kQuarterTurn}) {}

MPlateQualificationStateMeasureOrientation2::MPlateQualificationStateMeasureOrientation2(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureOrientation(
          events, facet, controls, data,
          {{5, 129, 121, QualificationUserHintScanBack45Inclined, 6, kStateMeasureOrientation1,
            kStateMeasureOrientation3},
           0.0,
           kQuarterTurn}) {}

MPlateQualificationStateMeasureOrientation3::MPlateQualificationStateMeasureOrientation3(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureOrientation(
          events, facet, controls, data,
          {{6, 130, 122, QualificationUserHintScanLeft45Inclined, 7, kStateMeasureOrientation2,
            kStateMeasureOrientation4},
           -kQuarterTurn,
           kQuarterTurn}) {}

MPlateQualificationStateMeasureOrientation4::MPlateQualificationStateMeasureOrientation4(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data)
    : MPlateQualificationStateMeasureOrientation(
          events, facet, controls, data,
          {{7, 131, 123, QualificationUserHintScanRight45Inclined, 8, kStateMeasureOrientation3,
            kStateMeasureVelocity},
           kQuarterTurn,
           kQuarterTurn}) {}
