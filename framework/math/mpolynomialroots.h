// The complex roots of a real polynomial, as the eigenvalues of its companion matrix.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mcomplex.h"

enum : int {
  kPolynomialRootsOk = 0,
  // No coefficient is left after trimming, or only a constant: there is nothing to solve.
  kPolynomialRootsNoDegree = 1,
  // A coefficient is not finite, or the eigenvalue routine did not converge.
  kPolynomialRootsFailed = 2,
};

// coefficients[i] multiplies x^i. Coefficients of magnitude at most 1e-13 times the largest
// one are trimmed at both ends: those of the highest powers lower the degree, those of the
// lowest powers stand for roots at zero, which come last in the result. Fills roots (emptied
// first) and returns kPolynomialRootsOk, or an error status with roots empty. Allocation
// failures raise MException holding MErrorOutOfMemory.
int FindPolynomialRoots(const MDoubleArray& coefficients, MArray<MComplex>& roots);
