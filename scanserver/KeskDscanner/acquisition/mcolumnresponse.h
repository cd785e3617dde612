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
  // kernel: the detection's taps k[0 .. n - 1]; the response of row c applies k[n - 1 - j] to
  // row c - h + j, h = (n - 1) / 2. False (and not usable) for a kernel this form cannot take.
  bool SetKernel(const std::vector<double>& kernel);
  bool IsUsable() const { return m_usable; }
  int GetHalfWidth() const { return m_half; }
  double Bound() const { return m_bound; }

  // column[r] is the pixel of row r for rows from - h .. to - 1 + h. Computes the quantised
  // responses of rows from .. to - 1 and marks the rows whose exact response may exceed level.
  void Compute(const BYTE* column, int from, int to, double level);
  // The first marked row at or after row, or the range's end.
  int NextCandidate(int row) const;

  // Comparisons of the exact response of a row of the range (row from - 1 stands for 0.0).
  bool Greater(int row, double level) const {
    if (row < m_from) return 0.0 > level;
    const double x = Quantised(row);
    if (x - m_bound > level) return true;
    if (x + m_bound <= level) return false;
    return Exact(row) > level;
  }
  bool GreaterOrEqual(int row, double level) const {
    if (row < m_from) return 0.0 >= level;
    const double x = Quantised(row);
    if (x - m_bound > level) return true;
    if (x + m_bound < level) return false;
    return Exact(row) >= level;
  }
  bool Less(int row, double level) const {
    if (row < m_from) return 0.0 < level;
    const double x = Quantised(row);
    if (x + m_bound < level) return true;
    if (x - m_bound > level) return false;
    return Exact(row) < level;
  }
  bool GreaterThanRow(int row, int other) const {
    const double x = row < m_from ? 0.0 : Quantised(row);
    const double y = other < m_from ? 0.0 : Quantised(other);
    const double margin = (row < m_from ? 0.0 : m_bound) + (other < m_from ? 0.0 : m_bound);
    if (x - y > margin) return true;
    if (x - y < -margin) return false;
    return Exact(row) > Exact(other);
  }
  bool IsZero(int row) const {
    if (row < m_from) return true;
    if (Quantised(row) > m_bound || Quantised(row) < -m_bound) return false;
    return Exact(row) == 0.0;
  }
  double Exact(int row) const;

 private:
  double Quantised(int row) const { return m_quantised[row - m_from] * m_unit; }
  template <int H>
  int ComputeBlocks(const BYTE* column, int from, int to, std::int32_t mark);

  bool m_usable = false;
  int m_half = 0;
  std::vector<double> m_taps;        // tap j for row c - h + j
  std::vector<std::int16_t> m_pairs;  // quantised antisymmetric taps d = 1 .. h, padded to even
  double m_unit = 0.0;               // the value of one quantised step
  double m_bound = 0.0;
  const BYTE* m_column = nullptr;
  int m_from = 0;
  int m_to = 0;
  std::vector<std::int32_t> m_quantised;
  std::vector<std::uint64_t> m_marks;  // bit per row from m_from
};
