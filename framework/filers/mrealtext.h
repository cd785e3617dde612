// The precision of a real number written as text in scientific notation ("%.*le").
#pragma once

// digits, or more when the text of value with digits digits after the point would read back
// as infinity: the few finite values nearest the largest double round up past it, and are
// written with as many more digits (at most 16) as it takes to read back as themselves.
int MRealTextDigits(double value, int digits);
