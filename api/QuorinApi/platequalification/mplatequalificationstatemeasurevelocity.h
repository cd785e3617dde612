// The velocity step of the plate qualification: the scanner moved fast up and down until each
// of ten depth bands of the field of view holds two stripes, one taken moving up and one
// moving down. Continue goes on to the calculation.
#pragma once

#include <atomic>
#include <memory>

#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/mplatequalificationstate.h"

class MPlateQualificationStateMeasureVelocity : public MPlateQualificationState,
                                                public IFilterStripeCoverageProgress {
 public:
  static constexpr int kCells = 10;
  static constexpr LONG kStripes = 20;

  MPlateQualificationStateMeasureVelocity(IPlateQualificationFacetEventHandler& events,
                                          IPlateQualificationFacet& facet,
                                          MPlateQualificationControlState& controls,
                                          MPlateQualificationData& data);

  // 0 (the pair is refused) when the two stripes' velocities point the same way, else 1.
  static double OppositeDirections(const MScanStripe2D& stored, const MScanStripe2D& stripe);

  void OnFilterStripeMessage(DWORD code, bool accepted) override;
  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override;
  void TransitionFrom(MPlateQualificationState& previous) override {
    previous.TransitionTo_MeasureVelocity();
  }
  void TransitionTo_Final() override {}
  void TransitionTo_MeasureOrientation4() override {}
  void TransitionTo_Inactive() override {}
  void OnBack() override;
  void OnExecute() override;
  void OnContinue() override;
  void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells) override;
  void OnStateEntry() override;
  void OnStateExit() override;

 private:
  static constexpr int kFilters = 8;

  void ShowPrompt();
  void ResetCells();
  void StopMeasuring();

  std::atomic<bool> m_measuring{false};
  std::unique_ptr<MFilterStripe> m_filters[kFilters];
  QualificationFovCoverageCell m_cells[kCells]{};
};
