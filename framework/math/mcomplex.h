// MComplex: a complex number as its real and imaginary parts.
#pragma once

struct MComplex {
  double re = 0.0;
  double im = 0.0;

  bool operator==(const MComplex& b) const { return re == b.re && im == b.im; }
};
