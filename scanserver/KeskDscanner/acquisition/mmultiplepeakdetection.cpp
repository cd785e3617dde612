#include "scanserver/KeskDscanner/acquisition/mmultiplepeakdetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/scandata/mscanpixel.h"

namespace {

enum class ScanState { Idle, Rising, Top, Falling };

}  // namespace

MMultiplePeakDetection::MMultiplePeakDetection() : m_peaks(&GetPeakStore()), m_found(1024, 128) {}

MMultiplePeakDetection::MMultiplePeakDetection(const MMultiplePeakDetectionSettings& settings)
    : MMultiplePeakDetection() {
  m_settings = settings;
}

void MMultiplePeakDetection::BuildKernel(int n, std::vector<double>& kernel) {
  kernel.assign(n > 0 ? n : 0, 0.0);
  if (n <= 0) return;
  const int h = (n - 1) / 2;
  const double sigma = (n + 1) / 6.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = i - h;
    kernel[i] = -d * std::exp(-0.5 * (d / sigma) * (d / sigma)) / (sigma * sigma);
    sum += kernel[i];
  }
  const double mean = sum / n;
  for (double& tap : kernel) tap -= mean;
}

bool MMultiplePeakDetection::SetColumn(const BYTE* columnBase, const MScanImage* image,
                                       int column, int rowStride, int rowCount) {
  if (columnBase == nullptr) return false;
  m_columnBase = columnBase;
  m_image = image;
  m_frame = image ? &image->Image : nullptr;
  m_column = column;
  m_rowStride = rowStride;
  m_rowCount = rowCount;
  if (column <= m_previousColumn) m_runIndex = 0;
  m_found.SetSize(0);
  m_previousColumn = column;
  return true;
}

bool MMultiplePeakDetection::Detect() {
  if (m_kernelWidth != m_settings.KernelWidth || m_kernel.empty()) {
    BuildKernel(m_settings.KernelWidth, m_kernel);
    m_kernelWidth = m_settings.KernelWidth;
    m_fast.SetKernel(m_kernel);
  }
  if (m_kernel.empty() || m_columnBase == nullptr) return true;
  m_peaks = &GetPeakStore();
  PrefetchCentreColumn();
  // The kernel reaches h rows before a row and `after` rows past it (h + 1 for an even width).
  const int h = (static_cast<int>(m_kernel.size()) - 1) / 2;
  const int after = static_cast<int>(m_kernel.size()) - 1 - h;
  if (m_image == nullptr || !m_image->IsChunked) {
    Scan(std::max(h, m_windowFirst), std::min(m_rowCount - after, m_windowEnd));
    return true;
  }
  int first = 0;
  int last = 0;
  int column = 0;
  // A run outside the image is skipped: the runs after it are still scanned.
  for (const int runs = m_image->Chunks.GetSize(); m_runIndex < runs; ++m_runIndex) {
    if (!m_image->GetChunk(m_runIndex, &first, &last, &column)) continue;
    if (column > m_column) break;
    if (column == m_column) {
      const LONGLONG to = std::min<LONGLONG>(LONGLONG{last} + 5, m_rowCount - after);
      Scan(std::max(first, h), static_cast<int>(to));
    }
  }
  return true;
}

void MMultiplePeakDetection::PrefetchCentreColumn() const {
  // The centre of this column's peaks reads the columns after it before their own scan: the
  // last of them is asked for now, ahead of its first use.
  const int half = (m_settings.WindowSizeColumns - 1) / 2;
  if (half < 2 || m_frame == nullptr || m_column + half - 1 >= m_frame->GetColumns()) return;
  const BYTE* base = m_frame->GetPixelAddress(0, m_column + half - 1);
  const std::ptrdiff_t step = m_frame->GetRowIncrement();
  if (step != 1 && step != -1) return;
  for (int r = 0; r < m_rowCount; r += 64) __builtin_prefetch(base + step * r);
}

double MMultiplePeakDetection::Response(int row) const {
  // Zeros take the nearest non-zero pixel before them in the window; leading zeros the first
  // non-zero pixel of the window (row itself is never 0 here).
  const int n = static_cast<int>(m_kernel.size());
  const int h = (n - 1) / 2;
  double response = 0.0;
  double leadingTaps = 0.0;
  int previous = -1;
  for (int j = 0; j < n; ++j) {
    const double tap = m_kernel[n - 1 - j];
    const int v = Pixel(row - h + j);
    if (v != 0) {
      if (previous < 0) response += leadingTaps * v;
      previous = v;
      response += tap * v;
    } else if (previous < 0) {
      leadingTaps += tap;
    } else {
      response += tap * previous;
    }
  }
  return response;
}

void MMultiplePeakDetection::Respond(int from, int to) {
  // Rows from - h .. to - 1 + (n - 1 - h) as doubles, and a running count of the zeros among
  // them.
  const int n = static_cast<int>(m_kernel.size());
  const int h = (n - 1) / 2;
  const int rows = to - from;
  m_values.resize(static_cast<std::size_t>(rows) + n - 1);
  m_zeros.resize(m_values.size() + 1);
  m_zeros[0] = 0;
  for (int k = 0; k < static_cast<int>(m_values.size()); ++k) {
    const int v = Pixel(from - h + k);
    m_values[k] = v;
    m_zeros[k + 1] = m_zeros[k] + (v == 0);
  }
  // The plain sums, tap after tap in the order Response adds them.
  m_responses.assign(rows, 0.0);
  double* r = m_responses.data();
  for (int j = 0; j < n; ++j) {
    const double tap = m_kernel[n - 1 - j];
    const double* v = m_values.data() + j;
    for (int c = 0; c < rows; ++c) r[c] += tap * v[c];
  }
  // Windows with zeros fill them in; a zero row has no response.
  for (int c = 0; c < rows; ++c) {
    if (m_zeros[c + n] == m_zeros[c]) continue;
    r[c] = m_values[c + h] == 0.0 ? 0.0 : Response(from + c);
  }
}

namespace {

// The responses of Respond, in the comparisons the state machine makes; row from - 1 stands
// for 0.0.
class ExactResponses {
 public:
  static constexpr bool kZeroPixels = true;  // the column may hold zero pixels

  ExactResponses(const std::vector<double>& responses, int from, double level)
      : m_responses(responses), m_from(from), m_level(level) {}
  int NextCandidate(int row) const { return row; }
  bool Above(int row) const { return Value(row) > m_level; }
  bool AtLeast(int row) const { return Value(row) >= m_level; }
  bool BelowNegative(int row) const { return Value(row) < -m_level; }
  bool AboveNegative(int row) const { return Value(row) > -m_level; }
  bool Rises(int row) const { return Value(row) > Value(row - 1); }
  bool IsZero(int row) const { return Value(row) == 0.0; }

 private:
  double Value(int row) const { return row < m_from ? 0.0 : m_responses[row - m_from]; }

  const std::vector<double>& m_responses;
  int m_from;
  double m_level;
};

}  // namespace

const BYTE* MMultiplePeakDetection::ContiguousRows(int first, int end) {
  if (m_rowStride == 1) return m_columnBase;
  if (first < 0 || end > m_rowCount) return nullptr;
  m_gathered.resize(static_cast<std::size_t>(m_rowCount));
  for (int r = first; r < end; ++r) m_gathered[r] = static_cast<BYTE>(Pixel(r));
  return m_gathered.data();
}

void MMultiplePeakDetection::Scan(int from, int to) {
  if (to <= from) return;
  if (m_fast.IsUsable()) {
    // The rows the kernel reaches: the fast form needs them free of zeros.
    const int first = from - m_fast.GetHalfWidth();
    const int end = to + m_fast.GetHalfWidth();
    const BYTE* column = ContiguousRows(first, end);
    if (column != nullptr && std::memchr(column + first, 0, static_cast<std::size_t>(end - first)) == nullptr) {
      m_fast.Compute(column, from, to, m_settings.SlopeThreshold);
      Follow(m_fast, from, to);
      return;
    }
  }
  Respond(from, to);
  Follow(ExactResponses(m_responses, from, m_settings.SlopeThreshold), from, to);
}

// Row c - 1's response is the previous one: a zero row's response is 0, so the rows a zero
// passes over leave it as it was.
template <class Responses>
void MMultiplePeakDetection::Follow(const Responses& r, int from, int to) {
  ScanState state = ScanState::Idle;
  int start = 0;
  for (int c = from; c < to; ++c) {
    if (state == ScanState::Idle) {
      // Only a response above the threshold leaves the idle state.
      c = r.NextCandidate(c);
      if (c >= to) break;
    }
    if (Responses::kZeroPixels && Pixel(c) == 0 && r.IsZero(c - 1)) continue;
    switch (state) {
      case ScanState::Idle:
        if (r.Above(c)) {
          state = ScanState::Rising;
          start = StartRow(c);
        }
        break;
      case ScanState::Rising:
        if (r.AtLeast(c)) break;
        state = r.BelowNegative(c) ? ScanState::Falling : r.Rises(c) ? ScanState::Idle : ScanState::Top;
        break;
      case ScanState::Top:
        if (r.Above(c)) {
          state = ScanState::Rising;
          start = StartRow(c);
        } else if (r.BelowNegative(c)) {
          state = ScanState::Falling;
        } else if (r.Rises(c)) {
          state = ScanState::Idle;
        }
        break;
      case ScanState::Falling:
        if (r.AboveNegative(c)) {
          const int end = c > 0 && Pixel(c - 1) < Pixel(c) ? c - 1 : c;
          state = ScanState::Idle;
          const int index = m_peaks->AddNew();
          if (EvaluatePeak(start, end, m_peaks->ElementAt(index))) m_found.Add(index);
          if (r.Above(c)) {
            state = ScanState::Rising;
            start = StartRow(c);
          }
        }
        break;
    }
  }
}

bool MMultiplePeakDetection::EvaluatePeak(int s, int e, MIntensityPeak& peak) const {
  int p = -1;
  int m = s;
  int darkest = 255;
  LONG saturated = 0;
  for (int r = s; r <= e; ++r) {
    const int v = Pixel(r);
    if (v > p) {
      p = v;
      m = r;
    }
    darkest = std::min(darkest, v);
    if (v == 255) ++saturated;
  }
  peak.SaturatedCount = saturated;
  // The black level below is one of the stretch's pixels, so never below its darkest: a
  // stretch not MinPeakHeight above that (most of the noise) is refused at once.
  if (p < darkest + m_settings.MinPeakHeight) return false;

  const int steps = (e - s) / 2 - 2;
  int a = Pixel(s);
  for (int k = 0, r = s; a == 0 && k < steps; ++k) a = Pixel(++r);
  int b = Pixel(e);
  for (int k = 0, r = e; b == 0 && k < steps; ++k) b = Pixel(--r);
  const double t0 = 0.1 * p + 0.9 * std::max(a, b);

  int first = m;
  while (first > s && (Pixel(first) >= t0 || Pixel(first - 1) < Pixel(first))) --first;
  int last = m;
  while (last < e && (Pixel(last) >= t0 || Pixel(last + 1) < Pixel(last))) ++last;

  const int black = std::max(Pixel(first), Pixel(last));
  peak.Background = static_cast<BYTE>(black);
  if (p < black + m_settings.MinPeakHeight) return false;
  const double offset = m_settings.BlackLevelOffset;
  const int t = static_cast<BYTE>(ScanTruncateToLong(offset * p + (1.0 - offset) * black));
  peak.Height = p - black;

  double left = first;
  for (int r = m, prev = 0; r >= first; prev = Pixel(r), --r) {
    const int v = Pixel(r);
    if (prev >= t && v <= t) {
      left = v == t ? r : r + static_cast<double>(t - v) / (prev - v);
      break;
    }
  }
  double right = last;
  for (int r = m, prev = 0; r <= last; prev = Pixel(r), ++r) {
    const int v = Pixel(r);
    if (prev >= t && v <= t) {
      right = prev == t ? r - 1 : r - 1 + static_cast<double>(prev - t) / (prev - v);
      break;
    }
  }
  peak.WidthStart = left;
  peak.Width = right - left;
  if (last >= m_rowCount || first > last) return false;

  const int half = (m_settings.WindowSizeColumns - 1) / 2;
  double intensity = p;
  if (half == 0) {
    LONG sum = 0;
    double moment = 0.0;
    for (int r = first; r <= last; ++r) {
      const int w = Pixel(r) - t;
      if (w > 0) {
        sum += w;
        moment += static_cast<double>(r) * w;
      }
    }
    if (sum == 0) return false;
    peak.PositionU = m_column;
    peak.PositionV = moment / sum;
  } else {
    if (m_frame == nullptr) return false;
    const int firstColumn = std::max(0, m_column - half + 1);
    const int endColumn = std::min<LONGLONG>(m_frame->GetColumns(), LONGLONG{m_column} + half);
    LONG sum = 0;
    LONG centre = 0;
    double rowMoment = 0.0;
    double columnMoment = 0.0;
    const std::ptrdiff_t step = m_frame->GetRowIncrement();
    const LONGLONG terms = LONGLONG{endColumn - firstColumn} * (last - first + 1);
    if (terms < (1 << 20) && last < (1 << 24) && endColumn < (1 << 24)) {
      // Every partial sum of the moments is an integer below 2^53, so the double sums in any
      // order are these integer sums.
      LONGLONG rows = 0;
      LONGLONG columns = 0;
      for (int c = firstColumn; c < endColumn; ++c) {
        const BYTE* base = m_frame->GetPixelAddress(0, c);
        LONG weight = 0;
        LONGLONG moment = 0;
        for (int r = first; r <= last; ++r) {
          const int w = std::max(0, base[r * step] - t);
          weight += w;
          moment += LONGLONG{r} * w;
        }
        sum += weight;
        rows += moment;
        columns += LONGLONG{c} * weight;
        if (c == m_column) centre = weight;
      }
      rowMoment = static_cast<double>(rows);
      columnMoment = static_cast<double>(columns);
    } else {
      for (int c = firstColumn; c < endColumn; ++c) {
        const BYTE* base = m_frame->GetPixelAddress(0, c);
        for (int r = first; r <= last; ++r) {
          const int w = base[r * step] - t;
          if (w > 0) {
            sum += w;
            rowMoment += static_cast<double>(r) * w;
            columnMoment += static_cast<double>(c) * w;
            if (c == m_column) centre += w;
          }
        }
      }
    }
    if (sum == 0) return false;
    peak.PositionV = rowMoment / sum;
    peak.PositionU = columnMoment / sum;
    intensity += 0.0001 * centre;
  }
  peak.Column = m_column;
  const int length = last - first + 1;
  if (length <= 0) {
    peak.Quality = 0.0;
    return false;
  }
  peak.Quality = (intensity - t) / length;
  peak.Intensity = intensity;
  return true;
}
