// MStatistics: accumulates samples and derives average, sigma, RMS and extremes, also per
// sign (a sample above 0.0 is positive; 0.0 counts with the negatives). Per-sign values divide
// by the total number of samples. Derived values change only in Compute.
#pragma once

#include "framework/core/mstring.h"
#include "framework/math/marray.h"
#include "framework/math/mmatrix.h"

class MFiler;
class MFilerTagged;

class MStatistics {
 public:
  MStatistics() { Reset(); }

  void Reset();
  void Add(double x);
  void AddAll(const MArray<LONG, LONG>& values);
  void AddAll(const MArray<double, double>& values);
  void SetFrom(const MArray<LONG, LONG>& values);
  void SetFrom(const MArray<double, double>& values);
  void SetFrom(const MVectorDense& values);
  // Averages, RMS values, sigmas (divisor n - 1), skewness and kurtosis from the sums.
  void Compute();
  // Adds other's sums and count; larger magnitudes and maximum, smaller minimum. Derived
  // values are not recomputed.
  void Merge(const MStatistics& other);

  int GetVersion() const { return 2; }
  bool WriteBinary(MFiler& filer) const;
  // Versions 1 and 2; false for any other and when a value cannot be read.
  bool ReadBinary(MFiler& filer);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MStatistics& defaults);
  // The report goes to the debug printer.
  void Print() const;

  int GetCount() const { return m_count; }
  double GetAverage() const { return m_average; }
  double GetAveragePositive() const { return m_averagePos; }
  double GetAverageNegative() const { return m_averageNeg; }
  double GetSigma() const { return m_sigma; }
  double GetSigmaPositive() const { return m_sigmaPos; }
  double GetSigmaNegative() const { return m_sigmaNeg; }
  double GetRms() const { return m_rms; }
  double GetRmsPositive() const { return m_rmsPos; }
  double GetRmsNegative() const { return m_rmsNeg; }
  double GetMaxPositive() const { return m_maxPos; }
  double GetMaxNegative() const { return m_maxNeg; }
  // Standardised third and fourth central moments: (1/n) sum (x - a)^k / sigma^k.
  double GetSkewness() const { return m_skewness; }
  double GetKurtosis() const { return m_kurtosis; }
  double GetMaximum() const { return m_maximum; }
  double GetMinimum() const { return m_minimum; }
  double GetSum() const { return m_sum; }
  double GetSumPositive() const { return m_sumPos; }
  double GetSumNegative() const { return m_sumNeg; }
  double GetSumSquares() const { return m_sum2; }
  double GetSumSquaresPositive() const { return m_sum2Pos; }
  double GetSumSquaresNegative() const { return m_sum2Neg; }

 private:
  double m_average, m_averagePos, m_averageNeg;
  double m_sigma, m_sigmaPos, m_sigmaNeg;
  double m_rms, m_rmsPos, m_rmsNeg;
  double m_maxPos, m_maxNeg;
  double m_skewness, m_kurtosis;
  double m_maximum, m_minimum;
  int m_count;
  double m_sum, m_sumNeg, m_sumPos;
  double m_sum2, m_sum3, m_sum4;
  double m_sum2Pos, m_sum2Neg;
};
