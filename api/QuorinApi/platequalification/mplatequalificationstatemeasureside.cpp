/*
 * Collects the stripes of one plate side and shows the result as a single rectangular band of the
 * field of view. The constructor fills a filter chain whose last filter counts accepted stripes
 * and reports back through OnProgressUpdate, which redraws the band, moves the progress and
 * finally enables Continue. The base class runs the phases and calls ShowPrompt, ResetCoverage and
 * OnMeasuringStarted at its transitions. The band is the shared state, and SetBand is its one
 * writer, under the cells lock. The two small classes at the end differ just in their step data.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureside.h"

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
MPlateQualificationStateMeasureSide::MPlateQualificationStateMeasureSide(
    IPlateQualificationFacetEventHandler& events, IPlateQualificationFacet& facet,
    MPlateQualificationControlState& controls, MPlateQualificationData& data, const Step& step)
    : MPlateQualificationStateMeasuring(events, facet, controls, data, step) {
  const MQualificationTolerances& t = GetTolerances();
  // The point (0, 0) asks for the middle of the field of view, with the tolerance allowed on
  // either side. The null receiver keeps this filter from reporting, so OnProgressUpdate hears
  // from the coverage filter alone.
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
  // One cell that holds ten stripes, with no pair test: each accepted stripe raises the coverage
  // by a tenth.
  m_filters[7] = std::make_unique<MFilterStripeFovCoverage>(this, t.FovCoverageAngleTolerance, 1,
                                                             10, nullptr);
  // The chain is given raw pointers while m_filters keeps ownership, so the filters must not be
  // replaced while the chain can still use them.
  for (auto& filter : m_filters) GetFilterChain().Add(filter.get());
  SetBand(0.0f);
}

void MPlateQualificationStateMeasureSide::SetBand(float covered) {
  // The conversion divides by the half depth that the position filter takes from the stripes it
  // judges, so it is done anew on each call. With a half depth of 50 mm, a tolerance of 10 mm
  // gives 0.2 and the band runs from -0.2 to 0.2.
  const double h = MFilterStripePositionInFov::ToFovUnits(GetTolerances().FovPositionToleranceSide);
  const std::lock_guard lock(GetCellsLock());
  const float y = static_cast<float>(h);
  // Four x, y corners in order round the rectangle, then the coverage.
  m_band = {-10.0f, -y, 10.0f, -y, 10.0f, y, -10.0f, y, covered};
}

void MPlateQualificationStateMeasureSide::ShowPrompt() {
  const LONG progress = IsMeasuring() ? kEnabled : kDisabled;
  GetFacetEventHandler().RaiseEventStepProgress(0);
  SetControlStates({kDisabled, kEnabled, kDisabled, kDisabled, kEnabled, kDisabled, kEnabled,
                    kEnabled, kHidden, progress});
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(IsMeasuring()),
                                               QualificationUserMessageTypeInstruction);
}

void MPlateQualificationStateMeasureSide::ResetCoverage() {
  // Full coverage marks the band while no measurement runs. ResetMeasuring calls this after
  // resetting the chain, so that a report of emptied cells made by that reset does not stay in the
  // band.
  SetBand(1.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureSide::OnMeasuringStarted() {
  SetBand(0.0f);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
}

void MPlateQualificationStateMeasureSide::OnProgressUpdate(MFilterStripe*,
                                                           const MArray<float>& cells) {
  const float v = cells[0];
  SetBand(v);
  // Ten float tenths need not add up to exactly 1, so the limit lies between nine stripes (0.9)
  // and ten (about 1.0).
  if (v > 0.95f) SetControlState(QualificationControlContinueButton, kEnabled);
  GetFacetEventHandler().RaiseEventFovCoverageUpdate();
  GetFacetEventHandler().RaiseEventStepProgress(static_cast<LONG>(100.0 * v));
}

void MPlateQualificationStateMeasureSide::GetFovCoverageCells(
    ULONG& count, const QualificationFovCoverageCell*& cells) {
  // Hands out a pointer to the member, not a copy, so later SetBand calls show through it.
  count = 1;
  cells = &m_band;
}

// The previous and next states named here match the empty TransitionTo_ overrides of this class;
// change both together.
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
