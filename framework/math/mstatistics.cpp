/*
 * Gathers statistics in two stages. Add and Merge maintain running power sums, extremes and a
 * count, without keeping the samples; Compute then turns them into averages, deviations, RMS,
 * skewness and kurtosis. Those derived values go stale after further additions until Compute runs
 * again. The binary and tagged forms store sums and derived values side by side, and neither calls
 * Compute.
 */
#include "framework/math/mstatistics.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/debugprintf.h"

namespace {

// Rounding can make a difference of nearly equal sums slightly negative; that counts as zero
// instead of giving NaN.
double SqrtOfNonNegative(double radicand) { return radicand < 0.0 ? 0.0 : std::sqrt(radicand); }

}  // namespace

void MStatistics::Reset() {
  m_average = m_averagePos = m_averageNeg = 0.0;
  m_sigma = m_sigmaPos = m_sigmaNeg = 0.0;
  m_rms = m_rmsPos = m_rmsNeg = 0.0;
  m_maxPos = m_maxNeg = 0.0;
  m_skewness = m_kurtosis = 0.0;
  // The extremes start inverted, so the first sample replaces both, and merging in an empty object
  // leaves the existing ones alone.
  m_maximum = -DBL_MAX;
  m_minimum = DBL_MAX;
  m_count = 0;
  m_sum = m_sumNeg = m_sumPos = 0.0;
  m_sum2 = m_sum3 = m_sum4 = 0.0;
  m_sum2Pos = m_sum2Neg = 0.0;
}

// Zero falls on the negative side, where it changes no sum. m_maxNeg holds a magnitude: after 3
// and -4, m_maxPos is 3, m_maxNeg is 4, m_minimum is -4 and m_sum2 is 25.
void MStatistics::Add(double x) {
  const double x2 = x * x;
  m_sum += x;
  m_sum2 += x2;
  m_sum3 += x2 * x;
  m_sum4 += x2 * x2;
  if (x > 0.0) {
    m_sumPos += x;
    m_sum2Pos += x2;
    m_maxPos = std::max(m_maxPos, std::fabs(x));
  } else {
    m_sumNeg += x;
    m_sum2Neg += x2;
    m_maxNeg = std::max(m_maxNeg, std::fabs(x));
  }
  if (x > m_maximum) m_maximum = x;
  if (x < m_minimum) m_minimum = x;
  // A count read from a file may already stand at the limit.
  if (m_count < INT_MAX) ++m_count;
}

// Continues from the present sums, whereas SetFrom clears them first; neither derives the
// averages, so Compute must follow.
void MStatistics::AddAll(const MArray<LONG, LONG>& values) {
  for (int k = 0; k < values.GetSize(); ++k) Add(static_cast<double>(values.ElementAt(k)));
}

void MStatistics::AddAll(const MArray<double, double>& values) {
  for (int k = 0; k < values.GetSize(); ++k) Add(values.ElementAt(k));
}

void MStatistics::SetFrom(const MArray<LONG, LONG>& values) {
  Reset();
  AddAll(values);
}

void MStatistics::SetFrom(const MArray<double, double>& values) {
  Reset();
  AddAll(values);
}

void MStatistics::SetFrom(const MVectorDense& values) {
  Reset();
  for (int k = 0; k < values.GetSize(); ++k) Add(values.GetAt(k));
}

// Reads the sums without altering them, so it can be repeated as samples arrive. The one-sided
// figures divide by the full count, as if samples of the other sign were zero: 2, 4 and -3 give
// averages 2 and -1, which add up to the overall 1.
void MStatistics::Compute() {
  const double n = m_count;
  if (m_count > 0) {
    m_average = m_sum / n;
    m_averagePos = m_sumPos / n;
    m_averageNeg = m_sumNeg / n;
    m_rms = SqrtOfNonNegative(m_sum2 / n);
    m_rmsPos = SqrtOfNonNegative(m_sum2Pos / n);
    m_rmsNeg = SqrtOfNonNegative(m_sum2Neg / n);
  }
  // The divisor n - 1 needs two samples; DBL_MAX marks a value that is not defined. With no
  // samples at all, the averages and RMS values keep what they held.
  if (m_count < 2) {
    m_sigma = m_sigmaPos = m_sigmaNeg = DBL_MAX;
    m_skewness = m_kurtosis = DBL_MAX;
    return;
  }
  // Sample variance from the raw sums: for 2, 4 and -3 it is (29 - 3) / 2 = 13, and on the
  // positive side (20 - 12) / 2 = 4.
  m_sigma = SqrtOfNonNegative((m_sum2 - n * m_average * m_average) / (n - 1.0));
  m_sigmaPos = SqrtOfNonNegative((m_sum2Pos - n * m_averagePos * m_averagePos) / (n - 1.0));
  m_sigmaNeg = SqrtOfNonNegative((m_sum2Neg - n * m_averageNeg * m_averageNeg) / (n - 1.0));
  // With no spread the divisions below would be by zero.
  if (m_sigma == 0.0) {
    m_skewness = m_kurtosis = DBL_MAX;
    return;
  }
  // Central moment sums expanded in the raw sums (sum of x = n a).
  const double a = m_average;
  const double a2 = a * a;
  // For 0, 0 and 3 the mean is 1 and the deviations are -1, -1 and 2; this gives 27 - 27 + 6 = 6,
  // the sum of their cubes. The fourth-power line gives 81 - 108 + 54 - 9 = 18.
  const double central3 = m_sum3 - 3.0 * a * m_sum2 + 2.0 * n * a2 * a;
  const double central4 = m_sum4 - 4.0 * a * m_sum3 + 6.0 * a2 * m_sum2 - 3.0 * n * a2 * a2;
  const double s2 = m_sigma * m_sigma;
  m_skewness = central3 / (n * s2 * m_sigma);
  // Nothing is subtracted, so a large normally distributed sample tends to 3 and not to 0. s2
  // carries the n - 1 divisor while the outer mean uses n.
  m_kurtosis = central4 / (n * s2 * s2);
}

// Adding the sums has the same effect, up to rounding, as adding the other object's samples one by
// one. The derived values are left as they were, so call Compute afterwards.
void MStatistics::Merge(const MStatistics& other) {
  m_sum += other.m_sum;
  m_sumPos += other.m_sumPos;
  m_sumNeg += other.m_sumNeg;
  m_sum2 += other.m_sum2;
  m_sum3 += other.m_sum3;
  m_sum4 += other.m_sum4;
  m_sum2Pos += other.m_sum2Pos;
  m_sum2Neg += other.m_sum2Neg;
  // The sum is formed in 64 bits and then limited, since two large counts could overflow an int.
  m_count = static_cast<int>(
      std::clamp<LONGLONG>(LONGLONG{m_count} + other.m_count, INT_MIN, INT_MAX));
  m_maxPos = std::max(m_maxPos, other.m_maxPos);
  m_maxNeg = std::max(m_maxNeg, other.m_maxNeg);
  m_maximum = std::max(m_maximum, other.m_maximum);
  m_minimum = std::min(m_minimum, other.m_minimum);
}

bool MStatistics::WriteBinary(MFiler& filer) const {
  if (!filer.WriteVersion(_T("MStatistics"), 2)) return false;
  // This order is the file layout and must match v2 in ReadBinary. The third and fourth power
  // sums, skewness and kurtosis are not part of the record.
  const double values[] = {m_maximum,  m_minimum,  m_sum,     m_sumPos,   m_sumNeg,
                           m_sum2,     m_sum2Pos,  m_sum2Neg, m_average,  m_averagePos,
                           m_averageNeg, m_sigma,  m_sigmaPos, m_sigmaNeg, m_rms,
                           m_rmsPos,   m_rmsNeg,   m_maxPos,  m_maxNeg};
  for (double v : values) {
    if (!filer.WriteDouble(v)) return false;
  }
  return filer.WriteLong(m_count);
}

bool MStatistics::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(_T("MStatistics"));
  double* v2[] = {&m_maximum,  &m_minimum,  &m_sum,      &m_sumPos,   &m_sumNeg,
                  &m_sum2,     &m_sum2Pos,  &m_sum2Neg,  &m_average,  &m_averagePos,
                  &m_averageNeg, &m_sigma,  &m_sigmaPos, &m_sigmaNeg, &m_rms,
                  &m_rmsPos,   &m_rmsNeg,   &m_maxPos,   &m_maxNeg};
  // Version 1 holds only derived values and the one-sided maxima, so the sums and the overall
  // extremes keep what the object had before.
  double* v1[] = {&m_average, &m_averagePos, &m_averageNeg, &m_sigma,  &m_sigmaPos, &m_sigmaNeg,
                  &m_rms,     &m_rmsPos,     &m_rmsNeg,     &m_maxPos, &m_maxNeg};
  double** begin;
  double** end;
  if (version == 2) {
    begin = std::begin(v2);
    end = std::end(v2);
  } else if (version == 1) {
    begin = std::begin(v1);
    end = std::end(v1);
  } else {
    return false;
  }
  // Values go straight into the members, so a failure part-way leaves the earlier ones already
  // replaced; the count changes only after everything has been read.
  for (double** p = begin; p != end; ++p) {
    if (!filer.ReadDouble(*p)) return false;
  }
  LONG count = 0;
  if (!filer.ReadLong(&count)) return false;
  m_count = count;
  return true;
}

bool MStatistics::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  // Read looks values up by these exact names, closing parentheses included, so a name has to
  // change in both places or the value falls back to its default.
  const std::pair<const TCHAR*, double> values[] = {
      {_T("Max"), m_maximum},       {_T("Min"), m_minimum},       {_T("Sum"), m_sum},
      {_T("SumPos"), m_sumPos},     {_T("SumNeg"), m_sumNeg},     {_T("Sum2"), m_sum2},
      {_T("Sum2Pos)"), m_sum2Pos},  {_T("Sum2Neg"), m_sum2Neg},   {_T("Avg"), m_average},
      {_T("AvgPos)"), m_averagePos}, {_T("AvgNeg"), m_averageNeg}, {_T("Sig"), m_sigma},
      {_T("SigPos"), m_sigmaPos},   {_T("SigNeg"), m_sigmaNeg},   {_T("RMS"), m_rms},
      {_T("RMSPos"), m_rmsPos},     {_T("RMSNeg"), m_rmsNeg},     {_T("MaxPos"), m_maxPos},
      {_T("MaxNeg"), m_maxNeg}};
  bool ok = true;
  // Writing stops at the first failure, but EndGroup below still closes the group.
  for (const auto& [name, value] : values) ok = ok && filer.WriteDouble(MString(name), value);
  ok = ok && filer.WriteLong(MString(_T("Pts")), m_count);
  return filer.EndGroup() && ok;
}

bool MStatistics::Read(MFilerTagged& filer, const MString& tag, const MStatistics& defaults) {
  // Without the group the members stay as they are; the defaults serve for single values inside a
  // group that was found.
  if (!filer.BeginGroup(tag)) return false;
  struct Entry {
    const TCHAR* name;
    double* value;
    double deflt;
  };
  const Entry entries[] = {
      {_T("Max"), &m_maximum, defaults.m_maximum},
      {_T("Min"), &m_minimum, defaults.m_minimum},
      {_T("Sum"), &m_sum, defaults.m_sum},
      {_T("SumPos"), &m_sumPos, defaults.m_sumPos},
      {_T("SumNeg"), &m_sumNeg, defaults.m_sumNeg},
      {_T("Sum2"), &m_sum2, defaults.m_sum2},
      {_T("Sum2Pos)"), &m_sum2Pos, defaults.m_sum2Pos},
      {_T("Sum2Neg"), &m_sum2Neg, defaults.m_sum2Neg},
      {_T("Avg"), &m_average, defaults.m_average},
      {_T("AvgPos)"), &m_averagePos, defaults.m_averagePos},
      {_T("AvgNeg"), &m_averageNeg, defaults.m_averageNeg},
      {_T("Sig"), &m_sigma, defaults.m_sigma},
      {_T("SigPos"), &m_sigmaPos, defaults.m_sigmaPos},
      {_T("SigNeg"), &m_sigmaNeg, defaults.m_sigmaNeg},
      {_T("RMS"), &m_rms, defaults.m_rms},
      {_T("RMSPos"), &m_rmsPos, defaults.m_rmsPos},
      {_T("RMSNeg"), &m_rmsNeg, defaults.m_rmsNeg},
      {_T("MaxPos"), &m_maxPos, defaults.m_maxPos},
      {_T("MaxNeg"), &m_maxNeg, defaults.m_maxNeg}};
  bool ok = true;
  // The read comes before ok in the condition, so each entry is attempted even after a failure.
  for (const Entry& e : entries) ok = filer.ReadDouble(MString(e.name), e.value, e.deflt) && ok;
  // ReadLong needs a LONG to write to, while the member is an int.
  LONG count = m_count;
  ok = filer.ReadLong(MString(_T("Pts")), &count, defaults.m_count) && ok;
  m_count = count;
  return filer.EndGroup() && ok;
}

void MStatistics::Print() const {
  DebugPrintf(_T("--------- Detection Statistics ----------------\n"));
  DebugPrintf(_T("Number of points: %d\n"), m_count);
  // Each format takes exactly one double. Figures that Compute marked as undefined print as
  // 1.7977e+308.
  const std::pair<const TCHAR*, double> lines[] = {
      {_T("Average         : %.4e\n"), m_average},
      {_T("Average Pos     : %.4e\n"), m_averagePos},
      {_T("Average Neg     : %.4e\n"), m_averageNeg},
      {_T("Sum\t         : %.4e\n"), m_sum},
      {_T("Sum Pos\t     : %.4e\n"), m_sumPos},
      {_T("Sum Neg\t     : %.4e\n"), m_sumNeg},
      {_T("Sum Squares     : %.4e\n"), m_sum2},
      {_T("Sum Squares Pos : %.4e\n"), m_sum2Pos},
      {_T("Sum Squares Neg : %.4e\n"), m_sum2Neg},
      {_T("Sigma           : %.4e\n"), m_sigma},
      {_T("Sigma Pos       : %.4e\n"), m_sigmaPos},
      {_T("Sigma Neg       : %.4e\n"), m_sigmaNeg},
      {_T("RMS             : %.4e\n"), m_rms},
      {_T("RMS Pos         : %.4e\n"), m_rmsPos},
      {_T("RMS Neg         : %.4e\n"), m_rmsNeg},
      {_T("Max\t\t     : %.4e\n"), m_maximum},
      {_T("Min\t         : %.4e\n"), m_minimum}};
  for (const auto& [format, value] : lines) DebugPrintf(format, value);
}
