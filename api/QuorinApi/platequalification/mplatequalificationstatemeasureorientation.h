// The four orientation steps of the plate qualification: the scanner tilted by 45 degrees
// against the plate reference (forward, back, left, right) and moved slowly up and down until
// each of ten depth bands of the field of view holds one stripe. Leaving a step with its ten
// stripes puts them in band order.
#pragma once

#include <memory>

#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasuring.h"

class MPlateQualificationStateMeasureOrientation : public MPlateQualificationStateMeasuring {
 public:
  static constexpr int kCells = 10;

  struct Step : MPlateQualificationStateMeasuring::Step {
    double bandAngle;  // the laser line's slant in the field of view, rad
    double tilt;       // the scanner's inclination, rad
  };

  MPlateQualificationStateMeasureOrientation(IPlateQualificationFacetEventHandler& events,
                                             IPlateQualificationFacet& facet,
                                             MPlateQualificationControlState& controls,
                                             MPlateQualificationData& data, const Step& step);

  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override;
  // Sets the plate reference of the orientation filter, then starts measuring.
  void OnExecute() override;
  void GetFovCoverageCells(ULONG& count, const QualificationFovCoverageCell*& cells) override;
  // Stops a measurement; a line of exactly ten stripes is put in cell order.
  void OnStateExit() override;

 private:
  static constexpr int kFilters = 10;

  void ShowPrompt() override;
  void ResetCoverage() override;

  std::unique_ptr<MFilterStripe> m_filters[kFilters];
  MFilterStripeLocaliserOrientation* m_orientation = nullptr;
  QualificationFovCoverageCell m_cells[kCells]{};
  // Per arrival position in the line, the cell its stripe covered.
  MArray<LONG, LONG> m_cellOrder;
};

// TransitionFrom and the allowed targets of one orientation step.
#define QUORIN_ORIENTATION_STEP(Name, Own, Forward, Backward)                                   \
  class MPlateQualificationStateMeasure##Name : public MPlateQualificationStateMeasureOrientation { \
   public:                                                                                      \
    MPlateQualificationStateMeasure##Name(IPlateQualificationFacetEventHandler& events,         \
                                          IPlateQualificationFacet& facet,                      \
                                          MPlateQualificationControlState& controls,            \
                                          MPlateQualificationData& data);                       \
    void TransitionFrom(MPlateQualificationState& previous) override {                          \
      previous.TransitionTo_##Own();                                                            \
    }                                                                                           \
    void TransitionTo_##Forward() override {}                                                   \
    void TransitionTo_##Backward() override {}                                                  \
    void TransitionTo_Inactive() override {}                                                    \
  };
QUORIN_ORIENTATION_STEP(Orientation1, MeasureOrientation1, MeasureOrientation2, MeasurePlane2)
QUORIN_ORIENTATION_STEP(Orientation2, MeasureOrientation2, MeasureOrientation3,
                        MeasureOrientation1)
QUORIN_ORIENTATION_STEP(Orientation3, MeasureOrientation3, MeasureOrientation4,
                        MeasureOrientation2)
QUORIN_ORIENTATION_STEP(Orientation4, MeasureOrientation4, MeasureVelocity, MeasureOrientation3)
#undef QUORIN_ORIENTATION_STEP
