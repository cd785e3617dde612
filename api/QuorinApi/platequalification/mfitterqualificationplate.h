// MFitterQualificationPlate: the plate qualification's calculation. From the nine steps' data
// lines and the plate width it fits, by an undamped Gauss-Newton iteration with outlier
// rejection, where the scanner sits on the localiser's tool (the scanner transform S, scanner
// to tool) and how far its points lag behind the poses (formula 4: Delay + Slope x the point's
// delay argument). The model: each scan point (x, 0, z), mapped by S and by the stripe's pose
// extrapolated to the point's delay, lies on the plate's top plane n . p = d0 (steps 2 to 8) or
// on a side plane m . p = d1 -+ W / 2 (steps 0 and 1). One fitter serves one calculation on one
// thread; Fit never throws and reports every failure as a status.
#pragma once

#include <memory>
#include <vector>

#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "api/QuorinApi/mplatequalificationdata.h"
#include "api/QuorinApi/platequalification/mplatefitpatch.h"
#include "framework/core/mexception.h"
#include "framework/math/mleastsquares.h"
#include "framework/math/mline.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mstatistics.h"
#include "framework/math/mtransform.h"

struct MPlateFitResult {
  MTransform3D ScannerTransform;
  MParametersCompensatorVelocity Velocity;
  double ConditionNumber = 0.0;
  MStatistics Statistics;
};

class MFitterQualificationPlate {
 public:
  // Statuses of Fit.
  enum Status : int {
    kSuccess = 0,
    kBadData = 1,
    kOutOfMemory = 2,
    kInternalError = 3,
    kUnknownError = 4,
    kCancel = 5,
    kSingular = 6,
    kInitialSolution = 7,
    kNoSolutionFound = 8,
    kMissingSetup = 9,
    kDecompose = 10,
  };
  static constexpr int kSteps = 9;

  MFitterQualificationPlate();
  virtual ~MFitterQualificationPlate() = default;
  MFitterQualificationPlate(const MFitterQualificationPlate&) = delete;
  MFitterQualificationPlate& operator=(const MFitterQualificationPlate&) = delete;

  // Under the data's mutex: false unless the data holds nine lines, each loading into its
  // patch (lines 0 to 7 with 10 stripes, line 8 with 20, every pose status valid).
  bool LoadMeasurements(const MPlateQualificationData& data, double plateWidth);
  // The whole fit; a width that is not a finite value above 0 gives 9, a result that is not
  // finite never 0. It changes the loaded poses: a second Fit does not repeat the first.
  int Fit();
  // Valid after Fit returned 0.
  void GetResult(MPlateFitResult& result) const;

  // The free line through the translations of the step's poses; raises FailedToFitLine.
  void FitLineThroughPatch(int stepIndex, MLine3D& line) const;
  // 1 bad input, 2 out of memory, 5 user escape, 3 internal error or no error, 4 otherwise,
  // judged by the class chain of the chain's first error.
  static int FitStatusFromException(const MException& exception);

 private:
  struct Surface {
    const MPoint3D* normal;
    double offset;
    const std::vector<int>* steps;
    bool side;
  };

  // Reports the method's error (a static text) to the flow log, then raises it.
  [[noreturn]] static void RaiseError(const TCHAR* method, const TCHAR* error, int line);
  int FitSteps();
  int ChangeReferenceSystem(MPoint3D& deltaPbase, MPoint3D& deltaPtool);
  int ComputeInitialSolution();
  int EstimatePlateNormal(MPoint3D& normal) const;
  void ComputeSidePlane();
  int RunPhase(bool sides, int iterations);

  // One Gauss-Newton step of the current phase (iteration from 0); 0 or 6.
  int Iterate(int iteration, LONG pointCount);
  void BuildParameterLayout();
  void ComputePlateFrame(MMatrixDense& frame) const;
  void ComputeMeanLaserDirection(MPoint3D& direction) const;
  void GetDelaysAndDerivatives(const MScanStripe2D& stripe, MVectorDense& delays,
                               MMatrixDense& derivatives) const;

  // The rotation of pose x S applied to the stripe line direction (dx, 0, dz).
  MPoint3D WorldDirection(const MPlateFitPatch& patch, int stripe) const;
  LONG PointCount(const std::vector<int>& steps) const;
  int TopStripeCount() const;

  std::vector<MPlateFitPatch> m_patches;
  std::vector<int> m_sides{0, 1};
  std::vector<int> m_top{2, 3, 4, 5, 6, 7, 8};
  std::vector<int> m_all{0, 1, 2, 3, 4, 5, 6, 7, 8};
  double m_plateWidth;
  bool m_phase = false;
  double m_d0 = 0.0;
  double m_d1 = 0.0;
  MPoint3D m_n;
  MPoint3D m_m;
  std::vector<int> m_rotation, m_offsets, m_translation, m_axes, m_velocity;
  int m_parameterCount = 0;
  MTransform3D m_scanner;
  MParametersCompensatorVelocity m_compensation;
  double m_condition = 0.0;
  MStatistics m_statistics;
  MMatrixDense m_jacobian;
  std::unique_ptr<MLinearLSQ> m_solver;
};
