// Operations on the sixteen row-major doubles shared by MTransform3D and MAffineTransform3D.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"

namespace mtransformmatrix {

void SetIdentity(double m[16]);
// out = a . b over all four rows; out may be a or b.
void Multiply(const double a[16], const double b[16], double out[16]);
// The elementary rotation about axis 0, 1 or 2 (identity for another axis), zero translation.
void SetElementaryRotation(double m[16], double angle, int axis);
double NormFrobenius(const double m[16]);
double NormInfinity(const double m[16]);
double Norm1(const double m[16]);
// Of a - b: '1' Norm1, 'I' NormInfinity, otherwise Frobenius.
double NormOfDifference(const double a[16], const double b[16], char type);

// Version byte, then the sixteen doubles; a version other than 1 reads nothing.
bool ReadBinary(MFiler& filer, const MClassVersion& version, double m[16]);
bool WriteBinary(MFiler& filer, const MClassVersion& version, const double m[16]);
// The sixteen doubles under "00" to "33" (row digit, column digit).
bool ReadImpTagged(MFilerTagged& filer, double m[16], const double deflt[16]);
bool WriteImpTagged(MFilerTagged& filer, const double m[16]);

}  // namespace mtransformmatrix
