// Least squares A X = B for several right-hand sides at once through LAPACK's SVD-based driver
// (DGELSD), which forms neither U nor V: systems that share their matrix share one
// decomposition.
#pragma once

#include "framework/math/mmatrix.h"

// a: the m x n matrix, overwritten. b: max(m, n) rows and one column per right-hand side, given
// in its first m rows; on success its first n rows hold the minimum-norm solutions. Singular
// values not above S[0] / threshold are dropped (with the largest double every one above 0.0
// is used), as MLinearLSQ drops them. singular receives the min(m, n) singular values in
// decreasing order. False for an empty or mis-shaped system, a value that is not finite, a
// failed allocation or a LAPACK failure; b then holds no solution.
bool SolveLeastSquaresSvd(MMatrixDense& a, MMatrixDense& b, double threshold,
                          MVectorDense& singular);
