#include "scanserver/KeskDscanner/acquisition/mcolumninterpolator.h"

#include <algorithm>
#include <cmath>

#include "framework/scandata/mscanpixel.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kBlockRows = 16;

// True when every one of the 16 bytes at p is below limit (1 to 256).
inline bool BlockBelow(const BYTE* p, int limit) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i top = _mm_set1_epi8(static_cast<char>(limit - 1));
  const __m128i same = _mm_cmpeq_epi8(_mm_max_epu8(v, top), top);
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  BYTE m = 0;
  for (int k = 0; k < kBlockRows; ++k) m = std::max(m, p[k]);
  return m < limit;
#endif
}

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
  const int distance = m_max->DoublePeakDistance;
  int cur = 1;
  int curRow = lo - 1;
  int second = 1;
  auto step = [&](int i, int v) {
    if (v >= cur) {
      if (curRow + distance < i) second = cur;
      cur = v;
      curRow = i;
    } else if (v > second && curRow + distance < i) {
      second = v;
    }
  };
  int i = lo;
  if (m_rowStride == 1 || m_rowStride == -1) {
    // A block whose pixels all lie below the running maximum and at or below the second peak
    // changes nothing and is passed over whole.
    const BYTE* base = m_columnBase;
    const int stride = m_rowStride;
    for (; i + kBlockRows <= hi; i += kBlockRows) {
      const BYTE* first = stride > 0 ? base + i : base - (i + kBlockRows - 1);
      if (BlockBelow(first, std::min(cur, second + 1))) continue;
      for (int k = 0; k < kBlockRows; ++k) step(i + k, base[static_cast<std::ptrdiff_t>(i + k) * stride]);
    }
  }
  for (; i < hi; ++i) step(i, Pixel(i));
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
    LONG centreWeights = 0;
    for (int k = 0; k < count; ++k) {
      const int c = firstColumn + k;
      const BYTE* base = origin + c * columnStep;
      const int t = removeBackground
                        ? static_cast<BYTE>(m_threshold + m_background[k] - reference)
                        : m_threshold;
      LONG weights = 0;
      double moment = 0.0;
      for (int r = first; r <= last; ++r) {
        const int w = base[r * stride] - t;
        if (w > 0) {
          weights += w;
          moment += static_cast<double>(r) * w;
        }
      }
      sum += weights;
      rowMoment += moment;
      columnMoment += static_cast<double>(c) * weights;
      if (c == col) centreWeights = weights;
    }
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
