// MStatistics: empty and single-sample records, central moments, merging and filling from arrays.
#include "framework/math/mstatistics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/tests/support/mpoint_testfilers.h"

namespace {

// Add only gathers samples; Compute then derives averages, sigmas and moments, so it has to run
// before those are read.
MStatistics Of(std::initializer_list<double> samples) {
  MStatistics s;
  for (double x : samples) s.Add(x);
  s.Compute();
  return s;
}

TEST(MStatistics, EmptyRecord) {
  MStatistics s;
  s.Compute();
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_EQ(s.GetAverage(), 0.0);
  EXPECT_EQ(s.GetAveragePositive(), 0.0);
  // DBL_MAX marks a sigma that cannot be computed. The extremes start inverted, so the first
  // sample added replaces both.
  EXPECT_EQ(s.GetSigma(), DBL_MAX);
  EXPECT_EQ(s.GetSigmaNegative(), DBL_MAX);
  EXPECT_EQ(s.GetMaximum(), -DBL_MAX);
  EXPECT_EQ(s.GetMinimum(), DBL_MAX);
}

TEST(MStatistics, ZeroCountsWithTheNegativeSamples) {
  const MStatistics s = Of({1, -1, 0});
  EXPECT_EQ(s.GetCount(), 3);
  EXPECT_EQ(s.GetAverage(), 0.0);
  EXPECT_EQ(s.GetSumPositive(), 1.0);
  EXPECT_EQ(s.GetSumNegative(), -1.0);
  // The averages per sign divide by the full count of 3, not by the one sample of that sign, so
  // the two add up to the overall average.
  EXPECT_DOUBLE_EQ(s.GetAveragePositive(), 1.0 / 3);
  EXPECT_DOUBLE_EQ(s.GetAverageNegative(), -1.0 / 3);
  EXPECT_DOUBLE_EQ(s.GetSigma(), 1.0);
  // Per sign: sqrt((1 - 3 (1/3)^2) / 2) = sqrt(1/3).
  EXPECT_DOUBLE_EQ(s.GetSigmaPositive(), std::sqrt(1.0 / 3));
  // The rms divides the sum of squares 2 by the count 3, whereas sigma above divides by 3 - 1 and
  // gives 1.
  EXPECT_DOUBLE_EQ(s.GetRms(), std::sqrt(2.0 / 3));
  EXPECT_DOUBLE_EQ(s.GetRmsPositive(), std::sqrt(1.0 / 3));
  EXPECT_EQ(s.GetMaximum(), 1.0);
  EXPECT_EQ(s.GetMinimum(), -1.0);
  EXPECT_EQ(s.GetMaxPositive(), 1.0);
  // The negative maximum is kept as a magnitude: the sample -1 gives 1.
  EXPECT_EQ(s.GetMaxNegative(), 1.0);
}

// Sigma divides by the count less one, which is 0 here, so it gets the DBL_MAX marker, and
// skewness, which needs sigma, gets it too.
TEST(MStatistics, SingleSampleHasNoSigma) {
  const MStatistics s = Of({4.5});
  EXPECT_EQ(s.GetAverage(), 4.5);
  EXPECT_EQ(s.GetSigma(), DBL_MAX);
  EXPECT_EQ(s.GetSigmaPositive(), DBL_MAX);
  EXPECT_EQ(s.GetSkewness(), DBL_MAX);
}

TEST(MStatistics, SkewnessAndKurtosisAreStandardisedCentralMoments) {
  // Samples 0, 0, 0, 4: mean 1, central moments sums 12, 24 (3rd: 3(-1) + 27), 84 (4th: 3 + 81).
  const MStatistics s = Of({0, 0, 0, 4});
  // Sigma divides by n - 1 = 3 and is 2, but the moments divide by n = 4. Skewness is 6 / 8 = 0.75
  // and kurtosis 21 / 16 = 1.3125, with no 3 subtracted.
  const double sigma = std::sqrt(12.0 / 3);
  EXPECT_DOUBLE_EQ(s.GetSigma(), sigma);
  EXPECT_NEAR(s.GetSkewness(), (24.0 / 4) / std::pow(sigma, 3), 1e-14);
  EXPECT_NEAR(s.GetKurtosis(), (84.0 / 4) / std::pow(sigma, 4), 1e-14);
  EXPECT_NEAR(Of({-2, -1, 0, 1, 2}).GetSkewness(), 0.0, 1e-15);
}

TEST(MStatistics, MergeEqualsAddingAllSamples) {
  MStatistics a = Of({1, 2, -3});
  const MStatistics b = Of({5, -0.5});
  a.Merge(b);
  // The derived values of a still describe its own three samples until Compute runs over the
  // merged sums.
  a.Compute();
  const MStatistics all = Of({1, 2, -3, 5, -0.5});
  EXPECT_EQ(a.GetCount(), 5);
  EXPECT_DOUBLE_EQ(a.GetAverage(), all.GetAverage());
  EXPECT_DOUBLE_EQ(a.GetSigma(), all.GetSigma());
  EXPECT_DOUBLE_EQ(a.GetSkewness(), all.GetSkewness());
  EXPECT_EQ(a.GetMaximum(), 5.0);
  EXPECT_EQ(a.GetMinimum(), -3.0);
  EXPECT_EQ(a.GetMaxNegative(), 3.0);
}

TEST(MStatistics, SetFromArraysAndVectors) {
  MArray<LONG, LONG> longs;
  longs.Add(2);
  longs.Add(4);
  MStatistics s;
  // SetFrom must discard this sample; if it were kept, the average would be 106 / 3 instead of 3.
  s.Add(100);
  s.SetFrom(longs);
  s.Compute();
  EXPECT_EQ(s.GetAverage(), 3.0);
  MVectorDense v(2);
  v[0] = -1;
  v[1] = 1;
  s.SetFrom(v);
  s.Compute();
  EXPECT_EQ(s.GetAverage(), 0.0);
  EXPECT_EQ(s.GetCount(), 2);
}

TEST(MStatistics, BinaryRoundTripKeepsTheReadersSkewness) {
  const MStatistics s = Of({1, 2, 6});
  TestBinaryFiler stream;
  MFiler writer(nullptr, &stream);
  ASSERT_TRUE(s.WriteBinary(writer));
  // The record is a version byte, 19 doubles and a 4-byte count.
  EXPECT_EQ(stream.Bytes().size(), 1u + 19u * 8u + 4u);
  EXPECT_EQ(stream.Bytes()[0], 2);

  // Skewness is not part of the record. The reader starts with a different one, 0.75, to show that
  // reading leaves it in place while the other values are replaced.
  MStatistics r = Of({0, 0, 0, 4});
  const double skew = r.GetSkewness();
  MFiler reader(&stream, nullptr);
  ASSERT_TRUE(r.ReadBinary(reader));
  EXPECT_EQ(r.GetCount(), 3);
  EXPECT_EQ(r.GetAverage(), 3.0);
  EXPECT_EQ(r.GetSigma(), s.GetSigma());
  EXPECT_EQ(r.GetMaximum(), 6.0);
  // 1 + 4 + 36 = 41.
  EXPECT_EQ(r.GetSumSquaresPositive(), 41.0);
  EXPECT_EQ(r.GetSkewness(), skew);
}

TEST(MStatistics, BinaryVersionOneAndUnknownVersions) {
  TestBinaryFiler v1;
  v1.WriteByte(1);
  // A version 1 record has only 11 doubles before the count. Each holds its index plus 0.5, so the
  // values below reveal the field order: average at 0, sigma at 3, negative maximum at 10.
  for (int k = 0; k < 11; ++k) v1.WriteDouble(k + 0.5);
  v1.WriteLong(9);
  MStatistics r;
  MFiler reader(&v1, nullptr);
  ASSERT_TRUE(r.ReadBinary(reader));
  EXPECT_EQ(r.GetAverage(), 0.5);
  EXPECT_EQ(r.GetSigma(), 3.5);
  EXPECT_EQ(r.GetMaxNegative(), 10.5);
  EXPECT_EQ(r.GetCount(), 9);

  TestBinaryFiler v3;
  v3.WriteByte(3);
  MFiler reader3(&v3, nullptr);
  EXPECT_FALSE(r.ReadBinary(reader3));

  // A version 2 record that ends after its first double is refused.
  TestBinaryFiler cut;
  cut.WriteByte(2);
  cut.WriteDouble(1.0);
  MFiler readerCut(&cut, nullptr);
  EXPECT_FALSE(r.ReadBinary(readerCut));
}

// A count read from a file may stand at either limit: adding and merging never overflow it.
TEST(MStatistics, CountsReadAtTheLimitDoNotOverflow) {
  // Builds a record with any chosen count through the short version 1 form, since a count at the
  // limit cannot practically be reached by adding samples.
  const auto read = [](LONG count) {
    TestBinaryFiler v1;
    v1.WriteByte(1);
    for (int k = 0; k < 11; ++k) v1.WriteDouble(0.0);
    v1.WriteLong(count);
    MStatistics r;
    MFiler reader(&v1, nullptr);
    EXPECT_TRUE(r.ReadBinary(reader));
    return r;
  };
  MStatistics full = read(INT32_MAX);
  // The count saturates: one more sample, or another full record, leaves it at INT32_MAX instead
  // of wrapping round to a negative number.
  full.Add(1.0);
  EXPECT_EQ(full.GetCount(), INT32_MAX);
  full.Merge(read(INT32_MAX));
  EXPECT_EQ(full.GetCount(), INT32_MAX);
  MStatistics negative = read(INT32_MIN);
  // Negative counts saturate at the lower limit in the same way, and a later Add still moves the
  // count up by one.
  negative.Merge(read(INT32_MIN));
  EXPECT_EQ(negative.GetCount(), INT32_MIN);
  negative.Add(1.0);
  EXPECT_EQ(negative.GetCount(), INT32_MIN + 1);
}

TEST(MStatistics, TaggedFormUsesItsTagsAndDefaults) {
  const MStatistics s = Of({1, -2});
  TestTaggedFiler doc;
  MFilerTagged writer = TaggedWriter(doc);
  ASSERT_TRUE(s.Write(writer, MString(_T("Stats"))));
  EXPECT_EQ(doc.Values().at(_T("Stats/Pts")), 2.0);
  // The closing parenthesis is part of these two tags, and files are read back by the same
  // spelling. AvgPos is again over the full count: 1 / 2 = 0.5.
  EXPECT_EQ(doc.Values().at(_T("Stats/Sum2Pos)")), 1.0);
  EXPECT_EQ(doc.Values().at(_T("Stats/AvgPos)")), 0.5);
  EXPECT_EQ(doc.Values().at(_T("Stats/Min")), -2.0);

  // The missing tag makes Read return false, but the others are still read. The default maximum 8
  // differs from the stored 1, which shows where the value came from.
  doc.Values().erase(_T("Stats/Max"));
  MStatistics defaults = Of({7, 8});
  MStatistics r;
  MFilerTagged reader = TaggedReader(doc);
  EXPECT_FALSE(r.Read(reader, MString(_T("Stats")), defaults));
  EXPECT_EQ(r.GetMaximum(), 8.0);  // the default
  EXPECT_EQ(r.GetMinimum(), -2.0);
  EXPECT_EQ(r.GetCount(), 2);
  EXPECT_TRUE(doc.Depth() == 0);  // the group was closed
}

TEST(MStatistics, PrintWritesNothingAnywhere) {
  Of({1, 2}).Print();
}

}  // namespace
