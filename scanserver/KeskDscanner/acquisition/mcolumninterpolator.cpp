#include "scanserver/KeskDscanner/acquisition/mcolumninterpolator.h"

#include <algorithm>
#include <cmath>

#include "framework/scandata/mscanpixel.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
inline __m128i Broadcast(int value) { return _mm_set1_epi8(static_cast<char>(value)); }

// The 16 bytes in the opposite order.
inline __m128i Reversed(__m128i x) {
  x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
  x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Byte k is 0xFF where bit k of the 16-bit mask is set.
inline __m128i ExpandBits(unsigned mask) {
  static const auto table = [] {
    struct Table {
      long long bytes[256];
    } t{};
    for (int m = 0; m < 256; ++m) {
      for (int k = 0; k < 8; ++k) {
        if (m & (1 << k)) t.bytes[m] |= 0xFFLL << (8 * k);
      }
    }
    return t;
  }();
  return _mm_set_epi64x(table.bytes[(mask >> 8) & 0xFF], table.bytes[mask & 0xFF]);
}

inline int HorizontalMax(__m128i m) {
  m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
  return _mm_cvtsi128_si32(m) & 0xFF;
}

// The pixels of rows i .. i + 16 N - 1 of a column with row stride 1 or -1, in memory order:
// with stride -1 byte k holds row i + 16 N - 1 - k.
template <int N>
struct Block {
  static constexpr int kRows = 16 * N;
  __m128i v[N];
  __m128i top;  // the largest byte of each lane over the N parts
  bool reversed;

  Block(const BYTE* first, bool reverse) : reversed(reverse) {
    for (int k = 0; k < N; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16 * k));
    top = v[0];
    for (int k = 1; k < N; ++k) top = _mm_max_epu8(top, v[k]);
  }
  // limit: the value broadcast to every byte.
  bool AllAtMost(__m128i limit) const {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(top, limit), limit)) == 0xFFFF;
  }
  // Bit k set where byte k equals the broadcast value.
  unsigned long long Equal(__m128i value) const {
    unsigned long long mask = 0;
    for (int k = 0; k < N; ++k) {
      mask |= static_cast<unsigned long long>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], value))) << (16 * k);
    }
    return mask;
  }
  // The offset from row i of the last row whose bit is set in mask (not 0).
  int LastRow(unsigned long long mask) const {
    return reversed ? kRows - 1 - __builtin_ctzll(mask) : 63 - __builtin_clzll(mask);
  }
  int Max() const { return HorizontalMax(top); }
  // Byte k holds row i + k (N = 1).
  __m128i RowOrder() const { return reversed ? Reversed(v[0]) : v[0]; }
};
#endif

// Sums w and r w over the rows first .. last of the column whose row 0 lies at base, with
// w = max(pixel - t, 0).
void WeighColumn(const BYTE* base, std::ptrdiff_t stride, int first, int last, int rows, int t,
                 LONGLONG& weights, LONGLONG& moment) {
  const int n = last - first + 1;
#if defined(__SSE2__)
  if ((stride == 1 || stride == -1) && n <= 32 && first + 31 < rows) {
    // 32 rows from `first` on in one load; lanes past `last` are masked.
    const bool reversed = stride < 0;
    const BYTE* p = reversed ? base - first - 31 : base + first;
    const unsigned long long keep = n == 32 ? ~0ull : (1ull << n) - 1;
    const unsigned long long lanes = reversed ? keep << (32 - n) : keep;
    const __m128i zero = _mm_setzero_si128();
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(t));
    const __m128i w0 = _mm_and_si128(
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), threshold),
        ExpandBits(static_cast<unsigned>(lanes & 0xFFFF)));
    const __m128i w1 = _mm_and_si128(
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), threshold),
        ExpandBits(static_cast<unsigned>(lanes >> 16)));
    const __m128i sums = _mm_add_epi64(_mm_sad_epu8(w0, zero), _mm_sad_epu8(w1, zero));
    const LONGLONG sum = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    const __m128i index0 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    __m128i products = _mm_madd_epi16(_mm_unpacklo_epi8(w0, zero), index0);
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpackhi_epi8(w0, zero), _mm_add_epi16(index0, eight)));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpacklo_epi8(w1, zero),
                                                      _mm_add_epi16(index0, _mm_add_epi16(eight, eight))));
    products = _mm_add_epi32(products, _mm_madd_epi16(_mm_unpackhi_epi8(w1, zero),
                                                      _mm_add_epi16(index0, _mm_set1_epi16(24))));
    products = _mm_add_epi32(products, _mm_srli_si128(products, 8));
    products = _mm_add_epi32(products, _mm_srli_si128(products, 4));
    const LONGLONG lane = _mm_cvtsi128_si32(products);
    weights = sum;
    moment = LONGLONG{first} * sum + (reversed ? 31 * sum - lane : lane);
    return;
  }
#endif
  weights = 0;
  moment = 0;
  const BYTE* p = base + first * stride;
  for (int r = first; r <= last; ++r, p += stride) {
    const int w = std::max(*p - t, 0);
    weights += w;
    moment += static_cast<LONGLONG>(r) * w;
  }
}


// The state of the maximum-with-second-peak search over a column.
struct SecondPeakSearch {
  int cur;
  int curRow;
  int second;
  int distance;

  void Step(int i, int v) {
    if (v >= cur) {
      if (curRow + distance < i) second = cur;
      cur = v;
      curRow = i;
    } else if (v > second && curRow + distance < i) {
      second = v;
    }
  }
#if defined(__SSE2__)
  // cur and second broadcast to every byte, refreshed after every row-by-row stretch.
  __m128i curBytes{};
  __m128i secondBytes{};
  void Refresh() {
    curBytes = Broadcast(cur);
    secondBytes = Broadcast(second);
  }
  // Blocks that hold no new maximum are settled at once when the second peak already equals
  // the maximum (only the row of the last equal pixel moves), when all their pixels lie at or
  // below the second peak, or when they hold no pixel equal to the maximum and lie beyond the
  // distance from its row (their largest pixel may become the second peak). False: the block
  // must go row by row.
  template <int N>
  bool Settle(const Block<N>& block, int i) {
    if (!block.AllAtMost(curBytes)) return false;
    if (second == cur) {
      if (const unsigned long long ties = block.Equal(curBytes)) {
        curRow = std::max(curRow, i + block.LastRow(ties));
      }
      return true;
    }
    if (block.AllAtMost(secondBytes)) return true;
    if (block.Equal(curBytes) != 0 || curRow + distance >= i) return false;
    second = std::max(second, block.Max());
    secondBytes = Broadcast(second);
    return true;
  }
  // Any 16 rows from row i on (byte k holds row i + k), exactly as Step row by row would take
  // them; bytes set to 0 stand for rows already taken. With the running maximum before each
  // row (a prefix maximum), the rows where the maximum is reached again (records), and the rows
  // that lie beyond the distance from the last record before them (eligible), the second peak
  // grows to the largest eligible min(pixel, maximum before it).
  void Absorb(__m128i v, int i) {
    __m128i inclusive = _mm_max_epu8(v, curBytes);
    inclusive = _mm_max_epu8(inclusive, _mm_slli_si128(inclusive, 1));
    inclusive = _mm_max_epu8(inclusive, _mm_slli_si128(inclusive, 2));
    inclusive = _mm_max_epu8(inclusive, _mm_slli_si128(inclusive, 4));
    inclusive = _mm_max_epu8(inclusive, _mm_slli_si128(inclusive, 8));
    const __m128i before = _mm_max_epu8(_mm_slli_si128(inclusive, 1), curBytes);
    const unsigned records = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, inclusive)));
    unsigned blocked = 0;
    if (distance > 0) {
      for (int s = 1; s <= distance && s < 16; ++s) blocked |= records << s;
      const LONGLONG reach = LONGLONG{curRow} - i + distance;  // the incoming record's rows
      if (reach >= 15) {
        blocked = 0xFFFF;
      } else if (reach >= 0) {
        blocked |= (2u << reach) - 1;
      }
    }
    const __m128i candidates = _mm_and_si128(_mm_min_epu8(v, before), ExpandBits(~blocked & 0xFFFF));
    second = std::max(second, HorizontalMax(candidates));
    cur = _mm_cvtsi128_si32(_mm_srli_si128(inclusive, 15)) & 0xFF;
    if (records & 0xFFFF) curRow = i + 31 - __builtin_clz(records & 0xFFFF);
    Refresh();
  }
#endif
};

}  // namespace

void MColumnInterpolator::SetSettings(const MColumnInterpolatorSettings* settings) {
  m_settings = settings;
}

bool MColumnInterpolator::Start(BYTE* pixel, int row, int rowStride, int rowCount) {
  if (pixel == nullptr || row < 0 || row >= rowCount) return false;
  m_secondPeak = 0.0;
  m_currentRow = row;
  m_position = -1.0;
  m_currentPixel = pixel;
  m_rowStride = rowStride;
  m_rowCount = rowCount;
  m_columnBase = pixel - static_cast<std::ptrdiff_t>(row) * rowStride;
  return true;
}

void MColumnInterpolatorMaxIntensity::SetSettings(const MColumnInterpolatorSettings* settings) {
  MColumnInterpolator::SetSettings(settings);
  m_max = dynamic_cast<const MColumnInterpolatorMaxIntensitySettings*>(settings);
}

bool MColumnInterpolatorMaxIntensity::Run() {
  if (m_max == nullptr || m_columnBase == nullptr) return false;
  if (!m_max->TruePeak) return FindNearestRun();
  if (m_max->DoublePeakFilter == 0.0) return FindGlobalMaximum();
  return FindMaximumWithSecondPeak();
}

void MColumnInterpolatorMaxIntensity::TakePeak(int row, int value) {
  MoveToRow(row);
  m_intensity = value;
  m_slope = 0.0;
  m_position = row;
}

bool MColumnInterpolatorMaxIntensity::FindNearestRun() {
  const int threshold = m_max->MinThreshold;
  const int last = m_rowCount - 1;
  int found = m_currentRow;
  if (Pixel(found) < threshold) {
    // Rows r0, r0 + 1, r0 - 1, r0 + 2, r0 - 2 ...; a probe at an edge stays there.
    int up = m_currentRow;
    int down = m_currentRow;
    for (;;) {
      if (Pixel(up) >= threshold) {
        found = up;
        break;
      }
      if (up > 0) {
        --up;
        if (down != last) ++down;
      } else {
        if (down == last) return false;
        ++down;
      }
      if (Pixel(down) >= threshold) {
        found = down;
        break;
      }
    }
  }
  int best = Pixel(found);
  int bestRow = found;
  for (int r = found; r < last && Pixel(r) >= threshold;) {
    ++r;
    if (Pixel(r) > best) {
      best = Pixel(r);
      bestRow = r;
    }
  }
  for (int r = found; r > 0 && Pixel(r) >= threshold;) {
    --r;
    if (Pixel(r) > best) {
      best = Pixel(r);
      bestRow = r;
    }
  }
  TakePeak(bestRow, best);
  m_width = 1.0;
  return true;
}

bool MColumnInterpolatorMaxIntensity::FindGlobalMaximum() {
  const int margin = m_rowMargin;
  const int end = m_rowCount - margin;
  if (margin < 0 || margin >= end) return false;
  int best = Pixel(margin);
  int bestRow = margin;
  for (int r = margin + 1; r < end; ++r) {
    if (Pixel(r) > best) {
      best = Pixel(r);
      bestRow = r;
    }
  }
  if (best < m_max->MinThreshold) return false;
  TakePeak(bestRow, best);
  return true;
}

bool MColumnInterpolatorMaxIntensity::FindMaximumWithSecondPeak() {
  int lo = std::max(m_rowMargin + 1, 1);
  int hi = m_rowCount - std::max<int>(m_rowMargin, 0);
  if (m_windowInForce) {
    lo = std::max(lo, m_windowFirst);
    hi = std::min(hi, m_windowEnd);
  }
  // A window that leaves no row of the column finds no line (its start row lo - 1 may lie
  // outside the column).
  if (hi <= lo) return false;
  SecondPeakSearch search{1, lo - 1, 1, m_max->DoublePeakDistance};
  int i = lo;
#if defined(__SSE2__)
  if (m_rowStride == 1 || m_rowStride == -1) {
    const bool reversed = m_rowStride < 0;
    search.Refresh();
    // Rows at .. at + 15: settled whole or row by row.
    auto half = [&](int at) {
      const BYTE* first = reversed ? m_columnBase - (at + 15) : m_columnBase + at;
      const Block<1> block(first, reversed);
      if (!search.Settle(block, at)) search.Absorb(block.RowOrder(), at);
    };
    auto pair = [&](int at) {
      const BYTE* first = reversed ? m_columnBase - (at + 31) : m_columnBase + at;
      if (search.Settle(Block<2>(first, reversed), at)) return;
      half(at);
      half(at + 16);
    };
    for (; i + 64 <= hi; i += 64) {
      const BYTE* first = reversed ? m_columnBase - (i + 63) : m_columnBase + i;
      if (search.Settle(Block<4>(first, reversed), i)) continue;
      pair(i);
      pair(i + 32);
    }
    for (; i + 32 <= hi; i += 32) pair(i);
    if (i + 16 <= hi) {
      half(i);
      i += 16;
    }
    // The last rows, in the block that ends with the column's last row; its rows taken already
    // are masked.
    if (i < hi && hi - 16 >= lo) {
      const int start = hi - 16;
      const BYTE* first = reversed ? m_columnBase - (hi - 1) : m_columnBase + start;
      const Block<1> block(first, reversed);
      const __m128i taken = ExpandBits((1u << (i - start)) - 1);
      search.Absorb(_mm_andnot_si128(taken, block.RowOrder()), start);
      i = hi;
    }
  }
#endif
  for (; i < hi; ++i) search.Step(i, Pixel(i));
  const int cur = search.cur;
  const int curRow = search.curRow;
  const int second = search.second;
  if (cur < m_max->MinThreshold) return false;
  TakePeak(curRow, cur);
  m_secondPeak = second;
  return true;
}

void MColumnInterpolatorWeighedAverage::SetSettings(const MColumnInterpolatorSettings* settings) {
  MColumnInterpolatorMaxIntensity::SetSettings(settings);
  m_wa = dynamic_cast<const MColumnInterpolatorWeighedAverageSettings*>(settings);
  m_background.SetSize(m_wa ? std::max<LONG>(m_wa->Columns - 2, 0) : 0);
}

bool MColumnInterpolatorWeighedAverage::Run() {
  if (m_wa == nullptr || m_owner == nullptr) return false;
  return MColumnInterpolatorMaxIntensity::Run() && FindWindow() && !IsCutByBorder() &&
         ComputeCentre() && ComputeSlope();
}

bool MColumnInterpolatorWeighedAverage::FindWindow() {
  const int r = m_currentRow;
  const double peak = m_intensity;
  int nUp = std::min(r, 10);
  int nDown = std::min(m_rowCount - 1 - r, 10);
  // A reference pixel of 0 moves towards the peak, but not closer than 8 rows.
  auto reference = [&](int& n, int direction) {
    int value = Pixel(r + direction * n);
    while (value == 0) {
      const int was = n--;
      if (was <= 8) return 0;
      value = Pixel(r + direction * n);
    }
    return value;
  };
  const int upper = reference(nUp, -1);
  const int lower = reference(nDown, 1);
  const double t0 = 0.9 * std::max(upper, lower) + 0.1 * peak;

  int i = 0;
  while (i < nUp) {
    const int v = Pixel(r - i);
    const int above = Pixel(r - i - 1);
    if ((v < t0 && above >= v) || above == 0) break;
    ++i;
  }
  const int upperEdge = Pixel(r - i);
  const int first = r - i == 0 ? 1 : r - i;
  i = 0;
  while (i < nDown) {
    const int v = Pixel(r + i);
    const int below = Pixel(r + i + 1);
    if ((v < t0 && below >= v) || below == 0) break;
    ++i;
  }
  const int last = r + i;
  const int lowerEdge = Pixel(last);

  m_windowFirstRow = first;
  m_windowLastRow = last;
  m_width = last - first - 1;
  m_blackLevel = static_cast<BYTE>(std::max(upperEdge, lowerEdge));
  const double black = m_blackLevel;
  const bool single =
      m_secondPeak == 0.0 || m_secondPeak - black <= (peak - black) * m_wa->DoublePeakFilter;
  if (!single || last - first - 1 <= m_wa->MinRange) return false;
  const double offset = m_wa->BlackLevelOffset;
  m_threshold = static_cast<BYTE>(ScanTruncateToLong(offset * peak + (1.0 - offset) * black));
  return true;
}

bool MColumnInterpolatorWeighedAverage::IsCutByBorder() const {
  const int first = m_windowFirstRow;
  const int last = m_windowLastRow;
  if (first != 0 && last != m_rowCount - 1) return false;
  const int border = first == 0 ? Pixel(first) : Pixel(last);
  const int other = first == 0 ? Pixel(last) : Pixel(first);
  return border > other + kCutFraction * (Pixel(m_currentRow) - other);
}

bool MColumnInterpolatorWeighedAverage::ComputeCentre() {
  if (m_windowLastRow >= m_rowCount || m_windowFirstRow > m_windowLastRow) return false;
  const int half = (m_wa->Columns - 1) / 2;
  if (half <= 0 ? !CentreOneColumn() : !CentreSeveralColumns(half)) return false;
  MeasureWidth();
  MoveToRow(static_cast<int>(m_position + 0.49));
  return true;
}

void MColumnInterpolatorWeighedAverage::AreaAndMoment(const BYTE* base, int threshold,
                                                      double& area, double& moment) const {
  area = 0.0;
  moment = 0.0;
  const std::ptrdiff_t stride = m_rowStride;
  for (int r = m_windowFirstRow; r < m_windowLastRow; ++r) {
    const double p0 = base[r * stride];
    const double p1 = base[(r + 1) * stride];
    const double a = p0 - threshold;
    const double b = p1 - threshold;
    // The piece of the line a (r + 1 - x) + b (x - r) above 0, from r + t0 to r + t1, in
    // the local coordinate t = x - r: its area and its moment about row 0.
    double t0 = 0.0;
    double t1 = 1.0;
    if (a < 0.0 && b < 0.0) continue;
    if (a < 0.0) t0 = (threshold - p0) / (p1 - p0);
    if (b < 0.0) t1 = 1.0 + (threshold - p1) / (p1 - p0);
    const double slope = b - a;
    const double i0 = a * (t1 - t0) + slope * (t1 * t1 - t0 * t0) / 2.0;
    const double i1 = a * (t1 * t1 - t0 * t0) / 2.0 + slope * (t1 * t1 * t1 - t0 * t0 * t0) / 3.0;
    area += i0;
    moment += r * i0 + i1;
  }
}

bool MColumnInterpolatorWeighedAverage::CentreOneColumn() {
  const int t = m_threshold;
  if (m_wa->UseArea) {
    double area = 0.0;
    double moment = 0.0;
    AreaAndMoment(m_columnBase, t, area, moment);
    if (area == 0.0) return false;
    m_position = moment / area;
  } else {
    LONG sum = 0;
    double moment = 0.0;
    for (int r = m_windowFirstRow; r <= m_windowLastRow; ++r) {
      const int w = Pixel(r) - t;
      if (w > 0) {
        sum += w;
        moment += static_cast<double>(r) * w;
      }
    }
    if (sum == 0) return false;
    m_position = moment / sum;
  }
  m_owner->SetColumnPosition(m_owner->GetCurrentColumn());
  return true;
}

bool MColumnInterpolatorWeighedAverage::CentreSeveralColumns(int half) {
  const int col = m_owner->GetCurrentColumn();
  const int firstColumn = std::max(0, col - half + 1);
  const int endColumn = std::min(m_owner->GetFrameColumns(), col + half);
  const BYTE* origin = m_owner->GetFrameOrigin();
  const std::ptrdiff_t columnStep = m_owner->GetColumnStep();
  const std::ptrdiff_t stride = m_rowStride;
  const int first = m_windowFirstRow;
  const int last = m_windowLastRow;
  double sum = 0.0;
  double rowMoment = 0.0;
  double columnMoment = 0.0;
  if (m_wa->UseArea) {
    for (int c = firstColumn; c < endColumn; ++c) {
      double area = 0.0;
      double moment = 0.0;
      AreaAndMoment(origin + c * columnStep, m_threshold, area, moment);
      sum += area;
      rowMoment += moment;
      columnMoment += c * area;
      if (c == col) m_intensity += 0.0001 * area;
    }
  } else {
    const int count = endColumn - firstColumn;
    const bool removeBackground = m_wa->BackgroundRemovalType == 1 && count > 0 &&
                                  count <= m_background.GetSize();
    int reference = 0;
    if (removeBackground) {
      for (int k = 0; k < count; ++k) {
        const BYTE* base = origin + (firstColumn + k) * columnStep;
        int lowest = 255;
        for (int r = first; r <= last; ++r) {
          const int v = base[r * stride];
          if (v != 0 && v < lowest) lowest = v;
        }
        m_background[k] = static_cast<BYTE>(lowest);
      }
      reference = m_background[std::min(half - 1, count - 1)];
    }
    // Integer sums: exact, as the sums of doubles they stand for.
    LONGLONG weights = 0;
    LONGLONG rows = 0;
    LONGLONG columns = 0;
    LONGLONG centreWeights = 0;
    for (int k = 0; k < count; ++k) {
      const int c = firstColumn + k;
      const int t = removeBackground
                        ? static_cast<BYTE>(m_threshold + m_background[k] - reference)
                        : m_threshold;
      LONGLONG columnWeights = 0;
      LONGLONG columnRows = 0;
      WeighColumn(origin + c * columnStep, stride, first, last, m_rowCount, t, columnWeights, columnRows);
      rows += columnRows;
      weights += columnWeights;
      columns += c * columnWeights;
      if (c == col) centreWeights = columnWeights;
    }
    sum = static_cast<double>(weights);
    rowMoment = static_cast<double>(rows);
    columnMoment = static_cast<double>(columns);
    m_intensity += 0.0001 * centreWeights;
  }
  if (sum == 0.0) return false;
  m_position = rowMoment / sum;
  m_owner->SetColumnPosition(columnMoment / sum);
  return true;
}

void MColumnInterpolatorWeighedAverage::MeasureWidth() {
  const double t = m_threshold;
  const int peakRow = m_currentRow;
  double prev = Pixel(peakRow);
  for (int r = peakRow; r >= m_windowFirstRow - 1; --r) {
    const double v = Pixel(r);
    if (prev >= t && v < t) {
      m_width = -(r + (t - v) / (prev - v));
      break;
    }
    prev = v;
  }
  prev = Pixel(peakRow);
  for (int r = peakRow; r <= m_windowLastRow; ++r) {
    const double v = Pixel(r);
    if (prev >= t && v < t) {
      m_width += r - 1 + (prev - t) / (prev - v);
      break;
    }
    prev = v;
  }
}

bool MColumnInterpolatorWeighedAverage::ComputeSlope() {
  const int n = m_windowLastRow - m_windowFirstRow + 1;
  if (n <= 0) {
    m_slope = 0.0;
    return false;
  }
  m_slope = (m_intensity - m_threshold) / n;
  return true;
}
