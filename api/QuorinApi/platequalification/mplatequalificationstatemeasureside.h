// The two side steps of the plate qualification: the scanner held still while ten stripes of a
// side of the plate are collected inside the green band of the field of view.
#pragma once

#include <memory>

#include "api/QuorinApi/platequalification/mplatequalificationstatemeasuring.h"

class MPlateQualificationStateMeasureSide : public MPlateQualificationStateMeasuring {
 public:
  MPlateQualificationStateMeasureSide(IPlateQualificationFacetEventHandler& events,
                                      IPlateQualificationFacet& facet,
                                      MPlateQualificationControlState& controls,
                                      MPlateQualificationData& data, const Step& step);

  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override;
  void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells) override;

 private:
  static constexpr int kFilters = 8;

  void ShowPrompt() override;
  void ResetCoverage() override;
  void OnMeasuringStarted() override;
  // The band's corners for the current half depth of the field of view; its coverage.
  void SetBand(float covered);

  std::unique_ptr<MFilterStripe> m_filters[kFilters];
  MFilterStripePositionInFov* m_positionInFov = nullptr;
  QualificationFovCoverageCell m_band{};
};

class MPlateQualificationStateMeasureSide1 : public MPlateQualificationStateMeasureSide {
 public:
  MPlateQualificationStateMeasureSide1(IPlateQualificationFacetEventHandler& events,
                                       IPlateQualificationFacet& facet,
                                       MPlateQualificationControlState& controls,
                                       MPlateQualificationData& data);
  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_MeasureSide1();
  }
  void TransitionTo_MeasureSide2() override {}
  void TransitionTo_Initial() override {}
  void TransitionTo_Inactive() override {}
};

class MPlateQualificationStateMeasureSide2 : public MPlateQualificationStateMeasureSide {
 public:
  MPlateQualificationStateMeasureSide2(IPlateQualificationFacetEventHandler& events,
                                       IPlateQualificationFacet& facet,
                                       MPlateQualificationControlState& controls,
                                       MPlateQualificationData& data);
  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_MeasureSide2();
  }
  void TransitionTo_MeasurePlane1() override {}
  void TransitionTo_MeasureSide1() override {}
  void TransitionTo_Inactive() override {}
};
