/*
 * Sets the controls and messages shown on entry to the two states around the measuring steps. The
 * inactive entry hides all ten controls, while the initial entry shows the instruction, enables
 * two controls and puts the overall progress at 0. Both user actions lead to the first side step.
 */
#include "api/QuorinApi/platequalification/mplatequalificationstateinitial.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MPlateQualificationStateInitial);

void MPlateQualificationStateInactive::OnStateEntry() {
  SetControlStates({kHidden, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden, kHidden,
                    kHidden, kHidden});
}

void MPlateQualificationStateInitial::OnStateEntry() {
  GetFacetEventHandler().RaiseEventUserMessage(PromptText(false),
                                               QualificationUserMessageTypeInstruction);
  SetControlStates({kEnabled, kHidden, kHidden, kDisabled, kEnabled, kDisabled, kHidden, kHidden,
                    kHidden, kHidden});
  GetFacetEventHandler().RaiseEventGlobalProgress(0, kTotalSteps);
}

void MPlateQualificationStateInitial::OnStart() {
  FLOW_METHOD(MPlateQualificationStateInitial, "OnStart");
  ChangeState(kStateMeasureSide1);
}

void MPlateQualificationStateInitial::OnExecute() {
  FLOW_METHOD(MPlateQualificationStateInitial, "OnExecute");
  ChangeState(kStateMeasureSide1);
}
