// The plate qualification's states around the steps: Inactive, in which the facet is not
// activated and every control is hidden, and Initial, from which Start or the primary button
// begins the procedure.
#pragma once

#include "api/QuorinApi/platequalification/mplatequalificationstate.h"

class MPlateQualificationStateInactive : public MPlateQualificationState {
 public:
  MPlateQualificationStateInactive(IPlateQualificationFacetEventHandler& events,
                                   IPlateQualificationFacet& facet,
                                   MPlateQualificationControlState& controls,
                                   MPlateQualificationData& data)
      : MPlateQualificationState(events, facet, controls, data, 0, 125, 125) {}

  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_Inactive();
  }
  void TransitionTo_Initial() override {}
  void TransitionTo_Inactive() override {}
  // Every control hidden.
  void OnStateEntry() override;
  void OnStateExit() override {}
};

class MPlateQualificationStateInitial : public MPlateQualificationState {
 public:
  MPlateQualificationStateInitial(IPlateQualificationFacetEventHandler& events,
                                  IPlateQualificationFacet& facet,
                                  MPlateQualificationControlState& controls,
                                  MPlateQualificationData& data)
      : MPlateQualificationState(events, facet, controls, data, 0, 125, 125) {}

  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_Initial();
  }
  void TransitionTo_MeasureSide1() override {}
  void TransitionTo_Inactive() override {}
  // To the first side step.
  void OnStart() override;
  void OnExecute() override;
  void OnStateEntry() override;
  void OnStateExit() override {}
};
