// MProbeTipFitter: the tip offset of an arm probe from its poses. The pivot fit finds the tip p
// (probe coordinates) and the fixed point c (arm coordinates) with R_i p + t_i = c for every
// pose; the sphere fit starts there and moves p and the centre C by Gauss-Newton steps until
// |R_i p + t_i - C| = sphereRadius. Neither fit throws: the outcome is in `status`.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mtransform.h"

class MSingularValueDecomposition;
class MVectorDense;

class MProbeTipFitter : public MArray<MTransform3D> {
 public:
  enum Status {
    kNotSolved = -1,
    kOk = 0,
    kBadData = 1,
    kMemory = 2,
    kInternal = 3,
    kUnknown = 4,
    kCancel = 5,
    kNoConvergence = 6,
    kBadCondition = 7,
    kNoSolution = 8,
  };
  // A system whose condition figure (the square root of the singular values' ratio) lies above
  // this determines no tip: the poses do not turn the probe enough.
  static constexpr double kMaxConditionNumber = 1.0e4;
  static constexpr int kMinPoses = 6;

  MProbeTipFitter();

  // Appends a pose; the results are reset.
  void AddPose(const MTransform3D& pose);
  void Reset();
  void FitPivot();
  void FitSphere();

  int status = kNotSolved;
  double tipOffset[3] = {};
  double pivot[3] = {};
  double conditionNumber = 0.0;
  double errorMean = 0.0;
  double errorStdDev = 0.0;
  double meanTranslation[3] = {};
  double sphereRadius = 0.0;
  int iterations = 10;

 private:
  template <class Fit>
  void Guarded(Fit fit);
  void Pivot();
  void Sphere();
  // Decomposes the system, keeps its condition figure and solves it into x.
  void SolveSystem(MSingularValueDecomposition& system, const MVectorDense& rhs, MVectorDense& x);
};

// Mean and sample standard deviation of n values (two passes; the deviation is 0 for n = 1).
void MeanAndStdDev(const double* values, int n, double& mean, double& stdDev);
