/*
 * Finds the offset of a probe tip from a set of recorded poses. The pivot fit solves one linear
 * least-squares system for the tip offset and the fixed point the tip stays on; the sphere fit
 * starts from that answer and refines it for a tip that stays at a given radius from the centre.
 * Both solve through SolveSystem, which rejects poorly conditioned data by throwing, and both run
 * inside Guarded, which turns exceptions into a status. Adding a pose discards an earlier
 * solution, so a fit must follow the last pose.
 */
#include "localisers/CoQuorinZeq/mprobetipfitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/math/msvd.h"

// Uses the n - 1 divisor: 1, 2, 3 gives mean 2 and deviation 1. An empty set gives zeros, and a
// single value gives itself with deviation 0.
void MeanAndStdDev(const double* values, int n, double& mean, double& stdDev) {
  mean = 0.0;
  stdDev = 0.0;
  if (n <= 0) return;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += values[i];
  mean = sum / n;
  if (n == 1) return;
  double squares = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = values[i] - mean;
    squares += d * d;
  }
  stdDev = std::sqrt(std::max(squares / (n - 1), 0.0));
}

MProbeTipFitter::MProbeTipFitter() = default;

void MProbeTipFitter::AddPose(const MTransform3D& pose) {
  Add(pose);
  Reset();
}

void MProbeTipFitter::Reset() {
  if (status == kNotSolved) return;
  status = kNotSolved;
  for (int k = 0; k < 3; ++k) tipOffset[k] = pivot[k] = 0.0;
  conditionNumber = errorMean = errorStdDev = 0.0;
}

template <class Fit>
void MProbeTipFitter::Guarded(Fit fit) {
  // No exception leaves a fit, so callers must look at status before using the figures.
  try {
    fit();
  } catch (const MException& error) {
    status = ErrorStatusFromException(error);
  } catch (const std::bad_alloc&) {
    status = kMemory;
  } catch (...) {
    status = kUnknown;
  }
}

void MProbeTipFitter::FitPivot() {
  Guarded([this] { Pivot(); });
}

void MProbeTipFitter::FitSphere() {
  Guarded([this] { Sphere(); });
}

void MProbeTipFitter::SolveSystem(MSingularValueDecomposition& system, const MVectorDense& rhs,
                                  MVectorDense& x) {
  if (!system.Decompose()) ThrowInternalError(kNoConvergence);
  const MVectorDense& s = system.GetS();
  const double largest = s[0];
  const double smallest = s[s.GetSize() - 1];
  // The stored figure is the square root of the singular value ratio: a ratio of 10000 gives 100.
  // It is set before the test, so a refused fit still shows it. The negated comparison below also
  // refuses NaN.
  conditionNumber = std::sqrt(std::fabs(largest / smallest));
  // Rank-deficient or nearly so: the minimum-norm answer would be no calibration.
  if (!(conditionNumber <= kMaxConditionNumber)) ThrowInternalError(kBadCondition);
  if (!system.Solve(rhs, x, DBL_MAX)) ThrowInternalError(kNoSolution);
}

void MProbeTipFitter::Pivot() {
  // Success is assumed first; a later throw makes Guarded overwrite it.
  status = kOk;
  const int n = GetSize();
  if (n < kMinPoses) {
    throw MException(MErrorBadInput(_T("MProbeTipFitter"), _T("FitPivot"), _T("NotEnoughPoses")));
  }
  for (int k = 0; k < 3; ++k) meanTranslation[k] = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) meanTranslation[k] += ElementAt(i)(k, 3);
  }
  for (int k = 0; k < 3; ++k) meanTranslation[k] /= n;

  // Each pose gives three rows of R * tip - p = mean - T, with R its rotation and T its
  // translation. The unknowns are the tip offset and p, the pivot measured from the mean
  // translation, which keeps the numbers small.
  MSingularValueDecomposition system(3 * n, 6);
  MVectorDense rhs(3 * n);
  for (int i = 0; i < n; ++i) {
    const MTransform3D& pose = ElementAt(i);
    for (int j = 0; j < 3; ++j) {
      const int row = 3 * i + j;
      for (int k = 0; k < 3; ++k) {
        system.ElementRef(row, k) = pose(j, k);
        system.ElementRef(row, 3 + k) = k == j ? -1.0 : 0.0;
      }
      rhs[row] = meanTranslation[j] - pose(j, 3);
    }
  }
  MVectorDense x;
  SolveSystem(system, rhs, x);
  for (int k = 0; k < 3; ++k) {
    tipOffset[k] = x[k];
    // The mean taken off the right-hand side is added back here.
    pivot[k] = x[3 + k] + meanTranslation[k];
  }

  std::vector<double> residuals[3];
  for (auto& r : residuals) r.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const MTransform3D& pose = ElementAt(i);
    for (int j = 0; j < 3; ++j) {
      const double tip = pose(j, 0) * tipOffset[0] + pose(j, 1) * tipOffset[1] +
                         pose(j, 2) * tipOffset[2] + pose(j, 3);
      residuals[j][static_cast<size_t>(i)] = pivot[j] - tip;
    }
  }
  // The three axes are combined as root mean squares: axis means of 0.3, 0 and 0 give about 0.17.
  double means = 0.0, variances = 0.0;
  for (auto& r : residuals) {
    double m = 0.0, s = 0.0;
    MeanAndStdDev(r.data(), n, m, s);
    means += m * m;
    variances += s * s;
  }
  errorMean = std::sqrt(means / 3.0);
  errorStdDev = std::sqrt(variances / 3.0);
}

void MProbeTipFitter::Sphere() {
  // The iteration below needs a starting point, and a throw here skips it altogether.
  Pivot();
  const int n = GetSize();
  const double r = sphereRadius;
  std::vector<double> f(static_cast<size_t>(n));
  for (int step = 0; step < iterations; ++step) {
    MSingularValueDecomposition system(n, 6);
    MVectorDense rhs(n);
    for (int i = 0; i < n; ++i) {
      const MTransform3D& pose = ElementAt(i);
      double a[3];
      for (int j = 0; j < 3; ++j) {
        // The vector from the current centre to the tip as this pose places it.
        a[j] = pose(j, 0) * tipOffset[0] + pose(j, 1) * tipOffset[1] + pose(j, 2) * tipOffset[2] +
               pose(j, 3) - pivot[j];
      }
      // The residual is the squared distance less the squared radius, which is zero when the tip
      // lies on the sphere.
      f[static_cast<size_t>(i)] = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] - r * r;
      for (int k = 0; k < 3; ++k) {
        // These are the derivatives of that residual, by tip offset and then by centre, so the
        // solution is a Gauss-Newton step to be subtracted.
        system.ElementRef(i, k) = 2.0 * (pose(0, k) * a[0] + pose(1, k) * a[1] + pose(2, k) * a[2]);
        system.ElementRef(i, 3 + k) = -2.0 * a[k];
      }
      rhs[i] = f[static_cast<size_t>(i)];
    }
    MVectorDense delta;
    SolveSystem(system, rhs, delta);
    for (int k = 0; k < 3; ++k) {
      tipOffset[k] -= delta[k];
      pivot[k] -= delta[3 + k];
    }
  }
  // Without a step the pivot fit's figures stand.
  if (iterations <= 0) return;
  // Dividing by -2r turns the squared residual into roughly radius minus distance: with r = 10 and
  // a distance of 10.1, 2.01 becomes about -0.1. The residuals are those from before the last
  // step.
  for (double& d : f) d /= -2.0 * r;
  MeanAndStdDev(f.data(), n, errorMean, errorStdDev);
}
