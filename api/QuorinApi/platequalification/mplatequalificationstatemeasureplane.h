// The two plane steps of the plate qualification: a straight pass over the plate's top at a
// constant tilt, the laser line inside the green band, until every tenth of the required
// movement is covered. The move from plane 1 to plane 2 records plane 1's movement line and
// orientation as the plate reference of the orientation steps.
#pragma once

#include <memory>

#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasuring.h"

class MPlateQualificationStateMeasurePlane : public MPlateQualificationStateMeasuring {
 public:
  static constexpr int kLinearCells = 10;

  MPlateQualificationStateMeasurePlane(IPlateQualificationFacetEventHandler& events,
                                       IPlateQualificationFacet& facet,
                                       MPlateQualificationControlState& controls,
                                       MPlateQualificationData& data, const Step& step);

  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override;
  void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells) override;
  void GetLinearCoverageCells(ULONG& count,
                              const QualificationLinearCoverageCell*& cells) override;
 protected:
  const MFilterStripeMoveStraightness& GetMoveStraightness() const { return *m_moveStraightness; }

 private:
  static constexpr int kFilters = 9;

  void ShowPrompt() override;
  void ResetCoverage() override;
  void OnMeasuringStarted() override;
  // The band's corners for the current half depth of the field of view.
  void SetBandCorners();
  void SetBandCovered(float covered);
  void ResetLinearCells();

  std::unique_ptr<MFilterStripe> m_filters[kFilters];
  MFilterStripePositionInFov* m_positionInFov = nullptr;
  MFilterStripePlateCoverage* m_plateCoverage = nullptr;
  MFilterStripeMoveStraightness* m_moveStraightness = nullptr;
  QualificationLinearCoverageCell m_linear[kLinearCells]{};
  QualificationFovCoverageCell m_band{};
};

class MPlateQualificationStateMeasurePlane1 : public MPlateQualificationStateMeasurePlane {
 public:
  MPlateQualificationStateMeasurePlane1(IPlateQualificationFacetEventHandler& events,
                                        IPlateQualificationFacet& facet,
                                        MPlateQualificationControlState& controls,
                                        MPlateQualificationData& data);
  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_MeasurePlane1();
  }
  // Records the movement line and the reference orientation of this step's move filter as the
  // facet's plate reference.
  void TransitionTo_MeasurePlane2() override;
  void TransitionTo_MeasureSide2() override {}
  void TransitionTo_Inactive() override {}
};

class MPlateQualificationStateMeasurePlane2 : public MPlateQualificationStateMeasurePlane {
 public:
  MPlateQualificationStateMeasurePlane2(IPlateQualificationFacetEventHandler& events,
                                        IPlateQualificationFacet& facet,
                                        MPlateQualificationControlState& controls,
                                        MPlateQualificationData& data);
  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_MeasurePlane2();
  }
  void TransitionTo_MeasureOrientation1() override {}
  void TransitionTo_MeasurePlane1() override {}
  void TransitionTo_Inactive() override {}
};
