/*
 * Screens an 8-bit column for rows where a filter response may exceed a level, using integer sums
 * whose distance from the true response is bounded. SetKernel turns the kernel into 16-bit weights
 * and derives that bound, so it has to succeed before Compute. Compute then fills the integer
 * sums, one mark bit per row and the decision limits, in blocks of sixteen or eight rows where the
 * processor allows and singly for the rest. NextCandidate walks the marks, and Exact recomputes
 * one row in floating point from the column pointer Compute kept, so the pixels must still be
 * there.
 */
#include "scanserver/KeskDscanner/acquisition/mcolumnresponse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool MColumnResponse::SetKernel(const std::vector<double>& kernel) {
  m_usable = false;
  const int n = static_cast<int>(kernel.size());
  // An odd length gives a centre row, and 63 taps mean a half width of at most 31, which the fixed
  // tap arrays below rely on.
  if (n < 3 || n > 63 || n % 2 == 0) return false;
  const int h = (n - 1) / 2;
  m_half = h;
  // Reversed, so that summing taps against ascending rows convolves the column with the kernel.
  m_taps.assign(kernel.rbegin(), kernel.rend());
  // Tap of the row at offset o from the centre: m_taps[h + o].
  double largest = 0.0;
  for (int d = 1; d <= h; ++d) largest = std::max(largest, std::fabs(m_taps[h + d] - m_taps[h - d]) / 2);
  // A kernel without an antisymmetric part has nothing to quantise. The taps and half width are
  // already replaced here, so a false return does not keep the former kernel.
  if (!(largest > 0.0)) return false;
  // The largest power-of-two scale that keeps the weights within 16 bits: for largest = 0.5,
  // log2(65534) floors to 15, the unit is 2^-15 and the weight 16384. Even 31 products of 32767 x
  // 255 add up to about 259 million, so the 32-bit sums cannot overflow.
  const int exponent = static_cast<int>(std::floor(std::log2(32767.0 / largest)));
  m_unit = std::ldexp(1.0, -exponent);
  // Rounded up to an even count: the block loops take weights in twos, and for an odd h the last
  // partner is this zero.
  m_pairs.assign(static_cast<std::size_t>(h + h % 2), 0);
  double quantisation = 0.0;
  double symmetric = std::fabs(m_taps[h]);
  double magnitude = 0.0;
  for (int d = 1; d <= h; ++d) {
    const double a = (m_taps[h + d] - m_taps[h - d]) / 2;
    const double q = std::clamp(std::round(a / m_unit), -32767.0, 32767.0);
    m_pairs[d - 1] = static_cast<std::int16_t>(q);
    quantisation += std::fabs(a - q * m_unit);
    // The integer sums use only differences of mirrored pixels, so the symmetric part and the
    // centre tap are left out and go into the bound at full pixel range.
    symmetric += 2 * std::fabs((m_taps[h + d] + m_taps[h - d]) / 2);
  }
  for (double t : m_taps) magnitude += std::fabs(t);
  // The exact sum's own rounding: n products and n additions, each within 2^-53 of a partial
  // sum no larger than 255 x the taps' magnitude.
  const double rounding = 2.0 * n * std::ldexp(255.0 * magnitude, -53);
  m_bound = (255.0 * (quantisation + symmetric) + rounding) * (1.0 + 1e-9) + 1e-9;
  m_usable = true;
  return true;
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define QUORIN_COLUMN_RESPONSE_AVX2 1

namespace {

// Rows from .. of whole blocks of sixteen with AVX2, as the SSE2 loop below computes them;
// returns the first row not done. H: the kernel's half width, 0 for h.
template <int H>
__attribute__((target("avx2"))) int ComputeBlocksAvx2(const std::int16_t* pairs, int h,
                                                      const BYTE* column, int from, int to,
                                                      std::int32_t mark, std::int32_t* quantised,
                                                      std::uint64_t* marks) {
  if constexpr (H > 0) h = H;
  __m256i taps[16];
  for (int d = 1; d <= h; d += 2) {
    // Weight d sits in the low half and d + 1 in the high half, matching the interleaved
    // differences, so one madd yields both products already added.
    taps[d / 2] = _mm256_set1_epi32(static_cast<std::int32_t>(
        static_cast<std::uint16_t>(pairs[d - 1]) | std::uint32_t{static_cast<std::uint16_t>(pairs[d])} << 16));
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i threshold = _mm256_set1_epi32(mark);
  int c = from;
  for (; c + 16 <= to; c += 16) {
    const BYTE* p = column + c;
    __m256i low = zero;
    __m256i high = zero;
    for (int d = 1; d <= h; d += 2) {
      const __m256i first = _mm256_sub_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + d))),
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - d))));
      // For an odd h the last offset has no partner; zero avoids reading a row beyond the kernel's
      // reach.
      const __m256i second =
          d < h ? _mm256_sub_epi16(
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + d + 1))),
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - d - 1))))
                : zero;
      // Rows 0-3 and 8-11 in low, 4-7 and 12-15 in high.
      low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), taps[d / 2]));
      high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), taps[d / 2]));
    }
    // The unpacks work within 128-bit halves, so the halves are regrouped here to store the sums
    // in row order.
    const __m256i rows0 = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i rows8 = _mm256_permute2x128_si256(low, high, 0x31);
    std::int32_t* out = quantised + (c - from);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), rows0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), rows8);
    const unsigned bits =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(rows0, threshold)))) |
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(rows8, threshold)))) << 8;
    // c - from is a multiple of 16, so the bits never straddle two words: offset 80 goes to word
    // 1, shifted by 16.
    marks[(c - from) / 64] |= std::uint64_t{bits} << ((c - from) % 64);
  }
  return c;
}

bool HasAvx2() {
  // Asked once, after the processor model is known (a library's static initialisers may run
  // before the run time's own).
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace
#endif

// Rows from .. of whole blocks of eight; returns the first row not done. H: the kernel's half
// width, 0 for any.
template <int H>
int MColumnResponse::ComputeBlocks(const BYTE* column, int from, int to, std::int32_t mark) {
  int c = from;
#if defined(QUORIN_COLUMN_RESPONSE_AVX2)
  // Leaves fewer than sixteen rows, of which the SSE2 loop takes at most one block of eight. The
  // offset stays a multiple of eight, so its mark bits also fit in one word.
  if (HasAvx2()) {
    c = ComputeBlocksAvx2<H>(m_pairs.data(), m_half, column, from, to, mark, m_quantised.data(),
                             m_marks.data());
  }
#endif
#if defined(__SSE2__)
  const int h = H > 0 ? H : m_half;
  __m128i taps[32];
  for (int d = 1; d <= h; d += 2) {
    taps[d / 2] = _mm_set1_epi32(static_cast<std::int32_t>(
        static_cast<std::uint16_t>(m_pairs[d - 1]) | std::uint32_t{static_cast<std::uint16_t>(m_pairs[d])} << 16));
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i threshold = _mm_set1_epi32(mark);
  auto diff = [&](const BYTE* p, int d) {
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + d));
    const __m128i above = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - d));
    return _mm_sub_epi16(_mm_unpacklo_epi8(below, zero), _mm_unpacklo_epi8(above, zero));
  };
  for (; c + 8 <= to; c += 8) {
    const BYTE* p = column + c;
    __m128i low = zero;
    __m128i high = zero;
    auto pair = [&](int d) {
      const __m128i first = diff(p, d);
      const __m128i second = d < h ? diff(p, d + 1) : zero;
      low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), taps[d / 2]));
      high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(first, second), taps[d / 2]));
    };
    if constexpr (H > 0) {
      // Unrolled: pairs d = 1, 3, ..., H.
      [&]<int... k>(std::integer_sequence<int, k...>) {
        (pair(2 * k + 1), ...);
      }(std::make_integer_sequence<int, (H + 1) / 2>{});
    } else {
      for (int d = 1; d <= h; d += 2) pair(d);
    }
    std::int32_t* out = m_quantised.data() + (c - from);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), high);
    const unsigned bits =
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(low, threshold)))) |
        static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, threshold)))) << 4;
    m_marks[(c - from) / 64] |= std::uint64_t{bits} << ((c - from) % 64);
  }
#else
  (void)column;
  (void)to;
  (void)mark;
#endif
  return c;
}

// Needs from <= to, and readable pixels from row from - h to row to - 1 + h.
void MColumnResponse::Compute(const BYTE* column, int from, int to, double level) {
  m_column = column;
  m_from = from;
  m_to = to;
  const int rows = to - from;
  m_quantised.resize(static_cast<std::size_t>(rows));
  // Cleared on each call because the blocks only OR their bits in; 130 rows take 3 words.
  m_marks.assign(static_cast<std::size_t>((rows + 63) / 64), 0);
  m_level = level;
  const double b = m_bound;
  // With unit 0.25, level 10 and b 0.5 the limits are 42 and 38: a sum of 43 means at least 10.25,
  // surely above, while 38 means at most 10, surely not. Sums between are undecided.
  m_above = {Steps(level + b), Steps(level - b)};
  // One lower, since in that example a sum of 38 could still be exactly 10.
  m_atLeast = {Steps(level + b), Steps(level - b) - 1};
  m_aboveNegative = {Steps(-level + b), Steps(-level - b)};
  m_atLeastNegative = {Steps(-level + b), Steps(-level - b) - 1};
  // Each of two sums may be off by b, so their difference may be off by 2 b.
  m_riseMargin = static_cast<std::int64_t>(std::ceil(2 * b / m_unit));
  m_zeroMargin = Steps(b);
  // A row is marked when its response may exceed level. When none can, the idle state is
  // never left and the responses are never read.
  const std::int32_t mark = m_above.no;
  // The marks are all zero at this point, so NextCandidate returns the end row; the sums are not
  // filled.
  if (mark == INT32_MAX) return;
  const int h = m_half;
  int c = from;
  {
    switch (h) {
      case 1: c = ComputeBlocks<1>(column, from, to, mark); break;
      case 2: c = ComputeBlocks<2>(column, from, to, mark); break;
      case 3: c = ComputeBlocks<3>(column, from, to, mark); break;
      case 4: c = ComputeBlocks<4>(column, from, to, mark); break;
      case 5: c = ComputeBlocks<5>(column, from, to, mark); break;
      case 6: c = ComputeBlocks<6>(column, from, to, mark); break;
      case 7: c = ComputeBlocks<7>(column, from, to, mark); break;
      case 8: c = ComputeBlocks<8>(column, from, to, mark); break;
      default: c = ComputeBlocks<0>(column, from, to, mark); break;
    }
  }
  // Same integer sum as in the blocks, so a row's result does not depend on which loop handled it.
  for (; c < to; ++c) {
    std::int32_t q = 0;
    for (int d = 1; d <= h; ++d) q += m_pairs[d - 1] * (column[c + d] - column[c - d]);
    m_quantised[c - from] = q;
    if (q > mark) m_marks[(c - from) / 64] |= std::uint64_t{1} << ((c - from) % 64);
  }
}

// Rounds down, also for negative x, so an integer sum q exceeds the unclamped result exactly when
// q x unit exceeds x.
std::int32_t MColumnResponse::Steps(double x) const {
  // Kept one step inside the 32 bits, so that the limits' "- 1" cannot wrap.
  return static_cast<std::int32_t>(std::clamp(std::floor(x / m_unit), -2147483647.0, 2147483647.0));
}

int MColumnResponse::NextCandidate(int row) const {
  if (row >= m_to) return m_to;
  std::size_t word = static_cast<std::size_t>(row - m_from) / 64;
  // Drops the marks before row, which must not lie before m_from: with m_from 100 and row 170 the
  // offset is 70, so word 1 loses its lowest 6 bits.
  std::uint64_t bits = m_marks[word] & (~std::uint64_t{0} << ((row - m_from) % 64));
  while (bits == 0) {
    if (++word >= m_marks.size()) return m_to;
    bits = m_marks[word];
  }
  return m_from + static_cast<int>(word * 64) + std::countr_zero(bits);
}

double MColumnResponse::Exact(int row) const {
  // Rows before the computed range count as zero response; there is no such check at the upper
  // end.
  if (row < m_from) return 0.0;
  const BYTE* p = m_column + row - m_half;
  double response = 0.0;
  for (std::size_t j = 0; j < m_taps.size(); ++j) response += m_taps[j] * static_cast<double>(p[j]);
  return response;
}
