// What the side, plane and orientation steps of the plate qualification share: a step is Ready
// (the prepare text) until the primary button starts measuring (the measuring text); Continue
// ends a complete step, Back abandons the measurement or, when none runs, goes back a step. A
// stripe message is raised once per code in a row.
#pragma once

#include <atomic>

#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"

class MPlateQualificationStateMeasuring : public MPlateQualificationState,
                                          public IFilterStripeCoverageProgress {
 public:
  struct Step {
    LONG lineIndex, prepareTextId, measuringTextId, hint, globalStep, previous, next;
  };

  MPlateQualificationStateMeasuring(IPlateQualificationFacetEventHandler& events,
                                    IPlateQualificationFacet& facet,
                                    MPlateQualificationControlState& controls,
                                    MPlateQualificationData& data, const Step& step);

  void OnFilterStripeMessage(DWORD code, bool accepted) override;
  void OnBack() override;
  void OnExecute() override;
  void OnContinue() override;
  void OnStateEntry() override;
  void OnStateExit() override;

 protected:
  bool IsMeasuring() const { return m_measuring; }
  // The prompt and the control states for the current phase.
  virtual void ShowPrompt() = 0;
  // Empties the step's coverage and raises its coverage events.
  virtual void ResetCoverage() = 0;
  // Called once a measurement has started.
  virtual void OnMeasuringStarted() {}

 private:
  void StopMeasuring();
  void ResetMeasuring();

  const Step m_step;
  std::atomic<bool> m_measuring{false};
  std::atomic<LONG> m_lastCode{-1};
};
