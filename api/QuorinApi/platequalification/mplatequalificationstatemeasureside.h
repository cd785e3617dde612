// The two side steps of the plate qualification: the scanner held still while ten stripes of a
// side of the plate are collected inside the green band of the field of view. A step is Ready
// (the prepare text) until the primary button starts measuring (the measuring text); Continue
// ends a complete step, Back abandons the measurement or, when none runs, goes back a step.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"

class MPlateQualificationStateMeasureSide : public MPlateQualificationState,
                                            public IFilterStripeCoverageProgress {
 public:
  struct Step {
    LONG lineIndex, prepareTextId, measuringTextId, hint, globalStep, previous, next;
  };

  MPlateQualificationStateMeasureSide(IPlateQualificationFacetEventHandler& events,
                                      IPlateQualificationFacet& facet,
                                      MPlateQualificationControlState& controls,
                                      MPlateQualificationData& data, const Step& step);

  void OnFilterStripeMessage(DWORD code, bool accepted) override;
  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override;
  void OnBack() override;
  void OnExecute() override;
  void OnContinue() override;
  void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells) override;
  void OnStateEntry() override;
  void OnStateExit() override;

 protected:
  void GoToPreviousStep() { ChangeState(m_step.previous); }
  void GoToNextStep() { ChangeState(m_step.next); }

 private:
  static constexpr int kFilters = 8;

  void ShowPrompt();
  // The band's corners for the current half depth of the field of view; its coverage.
  void SetBand(float covered);
  void StopMeasuring();

  const Step m_step;
  std::unique_ptr<MFilterStripe> m_filters[kFilters];
  MFilterStripePositionInFov* m_positionInFov = nullptr;
  std::atomic<bool> m_measuring{false};
  QualificationFovCoverageCell m_band{};
  std::atomic<LONG> m_lastCode{-1};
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
