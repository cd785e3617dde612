// Scalar helpers of the geometry library: angle reduction, quadratic and sin/cos equations,
// relative and absolute comparisons, and comparison predicates that are false for NaN.
#pragma once

// x reduced into (-pi, pi].
double NormalizeAngle(double x);

// Real roots of a x^2 + b x + c = 0: the number written to x1 (and x2), or -1 when every x
// solves it (nothing written).
int SolveQuadratic(double a, double b, double c, double& x1, double& x2);

// Angles t with a cos t + b sin t = c, reduced into (-pi, pi]: 2 or 1 solutions; -1 when
// |c| exceeds sqrt(a^2 + b^2); -2 when a = b = 0. Nothing is written without a solution.
int SolveSinCos(double a, double b, double c, double& t1, double& t2);

// u and v of the same sign whose larger magnitude exceeds the smaller by at most the factor
// 1 + ratio; zero equals only zero.
bool IsWithinRatio(double u, double v, double ratio);

// The relative comparison used throughout the library (the same test as IsWithinRatio).
bool AreRelativelyEqual(double a, double b, double tolerance);
// |a - b| <= tolerance.
bool AreAbsolutelyEqual(double a, double b, double tolerance);
// Either of the two tests above.
bool AreNearlyEqual(double a, double b, double absoluteTolerance, double relativeTolerance);

inline bool Less(double u, double v) { return u < v; }
inline bool LessOrEqual(double u, double v) { return u <= v; }
inline bool Equal(double u, double v) { return u == v; }
inline bool GreaterOrEqual(double u, double v) { return u >= v; }
inline bool Greater(double u, double v) { return u > v; }
