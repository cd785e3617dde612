// MColumnResponse: the response of multiple peak detection's kernel along one column of bytes,
// as its state machine reads it, fast. The exact response of row c is the plain sum, in
// double and in tap order, of tap j times the pixel of row c - h + j (the kernel reversed, as
// the detection applies it). Here the responses of a whole row range are first computed in
// integers: the kernel's antisymmetric part, quantised to 16-bit taps, applied to the
// differences of the pixels d rows below and above, eight rows at a time with vector
// instructions. |exact - quantised| <= Bound() for every row (the quantisation, the kernel's
// symmetric rest and the rounding of the exact sum, each at its worst over 0 .. 255), so a
// comparison that the quantised value decides with that margin has the exact comparison's
// result, and only the others compute the exact sum.
//
// Applies to odd kernels of 3 to 63 taps over columns without zero pixels (the detection
// fills zeros in, which is not a plain sum); the caller keeps the exact path for the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types/wintypes.h"

class MColumnResponse {
 public:
  // The columns it is given hold no zero pixel.
  static constexpr bool kZeroPixels = false;

  // kernel: the detection's taps k[0 .. n - 1]; the response of row c applies k[n - 1 - j] to
  // row c - h + j, h = (n - 1) / 2. False (and not usable) for a kernel this form cannot take.
  bool SetKernel(const std::vector<double>& kernel);
  bool IsUsable() const { return m_usable; }
  int GetHalfWidth() const { return m_half; }
  double Bound() const { return m_bound; }

  // column[r] is the pixel of row r for rows from - h .. to - 1 + h. Computes the quantised
  // responses of rows from .. to - 1 for comparisons with +level and -level, and marks the
  // rows whose exact response may exceed level.
  void Compute(const BYTE* column, int from, int to, double level);
  // The first marked row at or after row, or the range's end.
  int NextCandidate(int row) const;

  // Comparisons of the exact response R of a row of the range with the level s given to
  // Compute; row from - 1 stands for R = 0.
  bool Above(int row) const { return Decide(row, m_above, [](double r, double s) { return r > s; }); }
  bool AtLeast(int row) const {
    return Decide(row, m_atLeast, [](double r, double s) { return r >= s; });
  }
  bool BelowNegative(int row) const {
    return !Decide(row, m_atLeastNegative, [](double r, double s) { return r >= -s; });
  }
  bool AboveNegative(int row) const {
    return Decide(row, m_aboveNegative, [](double r, double s) { return r > -s; });
  }
  // R(row) > R(row - 1), for row after the range's first.
  bool Rises(int row) const {
    const std::int64_t d = std::int64_t{Quantised(row)} - Quantised(row - 1);
    if (d > m_riseMargin) return true;
    if (d < -m_riseMargin) return false;
    return Exact(row) > Exact(row - 1);
  }
  bool IsZero(int row) const {
    if (row < m_from) return true;
    if (Quantised(row) > m_zeroMargin || Quantised(row) < -m_zeroMargin) return false;
    return Exact(row) == 0.0;
  }
  double Exact(int row) const;

 private:
  // A comparison that grows with R: quantised responses above `yes` give true, at or below
  // `no` false; between them the exact comparison decides.
  struct Limits {
    std::int32_t yes = 0;
    std::int32_t no = 0;
  };
  std::int32_t Quantised(int row) const { return row < m_from ? 0 : m_quantised[row - m_from]; }
  template <class Compare>
  bool Decide(int row, const Limits& limits, Compare compare) const {
    const std::int32_t q = Quantised(row);
    if (q > limits.yes) return true;
    if (q <= limits.no) return false;
    return compare(Exact(row), m_level);
  }
  // The quantised value n with n x unit the largest at or below x (clamped to 32 bits).
  std::int32_t Steps(double x) const;
  template <int H>
  int ComputeBlocks(const BYTE* column, int from, int to, std::int32_t mark);

  bool m_usable = false;
  int m_half = 0;
  std::vector<double> m_taps;        // tap j for row c - h + j
  std::vector<std::int16_t> m_pairs;  // quantised antisymmetric taps d = 1 .. h, padded to even
  double m_unit = 0.0;               // the value of one quantised step
  double m_bound = 0.0;
  double m_level = 0.0;
  Limits m_above, m_atLeast, m_aboveNegative, m_atLeastNegative;
  std::int64_t m_riseMargin = 0;
  std::int32_t m_zeroMargin = 0;
  const BYTE* m_column = nullptr;
  int m_from = 0;
  int m_to = 0;
  std::vector<std::int32_t> m_quantised;
  std::vector<std::uint64_t> m_marks;  // bit per row from m_from
};
